set(ZB_TEST_LIBS zb_link zb_unitsim)
