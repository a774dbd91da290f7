set(ZB_TEST_LIBS zb_app zb_unitsim)
# The command-line tests start the program itself.
set(ZB_TEST_PROGRAMS zbdt)
