set(ZB_TEST_LIBS zb_unitsim)
# One test runs the unitsim program itself.
set(ZB_TEST_PROGRAMS unitsim)
