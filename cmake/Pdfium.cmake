# PDFium comes as a prebuilt shared library that scripts/setup.sh fetches into a cache folder
# outside the source tree. It has no headers: pdfium/fpdf.h declares what we call.
set(KORVATELLE_PDFIUM_DIR "$ENV{HOME}/.cache/korvatelle/pdfium-0.0.15" CACHE PATH "Folder holding lib/libpdfium.so")
set(_pdfium_library "${KORVATELLE_PDFIUM_DIR}/lib/libpdfium.so")
if(NOT EXISTS "${_pdfium_library}")
    message(FATAL_ERROR "libpdfium.so not found in ${KORVATELLE_PDFIUM_DIR}/lib; run scripts/setup.sh first.")
endif()
add_library(Pdfium::Pdfium SHARED IMPORTED GLOBAL)
set_target_properties(Pdfium::Pdfium PROPERTIES IMPORTED_LOCATION "${_pdfium_library}" IMPORTED_NO_SONAME ON)
# The build tree's programs find the library where it lies.
set(CMAKE_BUILD_RPATH "${KORVATELLE_PDFIUM_DIR}/lib")
