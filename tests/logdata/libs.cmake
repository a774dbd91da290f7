set(ZB_TEST_LIBS zb_logdata zb_reports zb_unitsim)
