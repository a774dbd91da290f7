# The report and data-file tests link the reports and check the PDFs they
# write with the PDF writer tests' check (tests/pdf/pdfcheck.*).
include(${CMAKE_CURRENT_LIST_DIR}/../pdf/libs.cmake)
set(ZB_TEST_LIBS zb_reports zb_pdfcheck)
