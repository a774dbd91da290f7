set(ZB_TEST_LIBS zb_unitsim)
# One test runs the unitsim program itself: build it with the tests.
cmake_language(DEFER CALL add_dependencies test_unitsim unitsim)
