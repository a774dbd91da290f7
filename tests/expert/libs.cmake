# The analysis and its report alone; the button on the window and the run on
# the simulated unit are in the application's tests.
set(ZB_TEST_LIBS zb_expert zb_logdata)
