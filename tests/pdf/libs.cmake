# The PDF writer tests link the writer. The PDF file check (pdfcheck.h) is also
# built as zb_pdfcheck, so other test folders can check the PDFs they write:
# set(ZB_TEST_LIBS ... zb_pdfcheck) and #include "pdf/pdfcheck.h".
if(NOT TARGET zb_pdfcheck)
  add_library(zb_pdfcheck STATIC ${CMAKE_CURRENT_LIST_DIR}/pdfcheck.cpp)
  target_include_directories(zb_pdfcheck PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(zb_pdfcheck PUBLIC Qt6::Core Qt6::Gui)
endif()
set(ZB_TEST_LIBS zb_pdf)
