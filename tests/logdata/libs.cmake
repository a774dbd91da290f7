set(ZB_TEST_LIBS zb_logdata zb_unitsim)
