# The event-ring test downloads through the tool's own serial code (zb_logdata
# brings the link).
set(ZB_TEST_LIBS zb_unitsim zb_logdata)
# One test runs the unitsim program itself.
set(ZB_TEST_PROGRAMS unitsim)
