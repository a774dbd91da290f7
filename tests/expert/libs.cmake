set(ZB_TEST_LIBS zb_app zb_unitsim)
