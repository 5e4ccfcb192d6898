# The installed layout and the Debian package (bash scripts/package.sh).
# PDFium is ours, not the system's: it goes into a private folder that only our executables'
# RUNPATH names, relative to where they lie, so the installed tree works wherever it is unpacked.
set(KORVATELLE_PRIVATE_LIBDIR "lib/korvatelle")
# Installing and packaging take the tree as built: scripts/package.sh builds first, and the package
# test runs after the build like every other test, without a second walk over all targets.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set_target_properties(korvatelle korvatelle-text PROPERTIES INSTALL_RPATH "$ORIGIN/../${KORVATELLE_PRIVATE_LIBDIR}")
install(TARGETS korvatelle korvatelle-text RUNTIME DESTINATION bin)
# The reading program is no command of its own: it lies in the private folder, beside PDFium.
# So is korvatelle-text's recognition, which korvatelle-text ocr starts.
set_target_properties(korvatelle-reader korvatelle-text-ocr PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS korvatelle-reader korvatelle-text-ocr RUNTIME DESTINATION "${KORVATELLE_PRIVATE_LIBDIR}")
install(FILES "$<TARGET_FILE:Pdfium::Pdfium>" DESTINATION "${KORVATELLE_PRIVATE_LIBDIR}")

# Debian keeps manual pages compressed, without a time stamp so that builds repeat.
set(_man_pages korvatelle.1 korvatelle-text.1)
set(_man_outputs)
foreach(page IN LISTS _man_pages)
    set(_out "${CMAKE_BINARY_DIR}/man/${page}.gz")
    add_custom_command(OUTPUT "${_out}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
        COMMAND gzip -9nc "${CMAKE_SOURCE_DIR}/res/man/${page}" > "${_out}"
        DEPENDS "${CMAKE_SOURCE_DIR}/res/man/${page}"
        VERBATIM)
    list(APPEND _man_outputs "${_out}")
endforeach()
add_custom_target(manpages ALL DEPENDS ${_man_outputs})
install(FILES ${_man_outputs} DESTINATION share/man/man1)

# The menu entry comes from the template the per-user registration writes at start, so the two
# agree on everything but the Exec line; the packaged one finds the program on the PATH.
function(korvatelle_packaged_desktop_entry output)
    set(EXEC korvatelle)
    configure_file(res/korvatelle.desktop.in "${output}" @ONLY)
endfunction()
korvatelle_packaged_desktop_entry("${CMAKE_BINARY_DIR}/korvatelle.desktop")
install(FILES "${CMAKE_BINARY_DIR}/korvatelle.desktop" DESTINATION share/applications)
install(DIRECTORY res/icons/hicolor/ DESTINATION share/icons/hicolor)
install(FILES res/icons/korvatelle.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES res/korvatelle.metainfo.xml DESTINATION share/metainfo RENAME org.korvatelle.korvatelle.metainfo.xml)

# What the package holds, for scripts/package.sh to build without the tests.
add_custom_target(packaged DEPENDS korvatelle korvatelle-text korvatelle-text-ocr korvatelle-reader manpages)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvatelle)
set(CPACK_PACKAGE_VENDOR "Korvatelle developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop editor for the text of PDF files, in Japanese")
set(CPACK_PACKAGE_DESCRIPTION "\
Korvatelle opens a PDF, rebuilds the text of every page into lines and shows it in a
plain-text editor with search and replace. The edited text is saved as a new A4 PDF
in 12-point Mincho that also carries the text itself, so opening it again gives the
text back exactly, or into the original PDF with only the changed words written
again and the rest of each page kept as it was. Scanned PDFs open as page images;
character recognition reads their Japanese text, horizontal or vertical, to edit
and save as a text layer. Pages set in columns can be read in reading order.
korvatelle-text extracts, writes, recognises (ocr) and patches PDFs the same way
from the command line.")
set(KORVATELLE_MAINTAINER "Korvatelle developers <maintainers@korvatelle.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVATELLE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries come from the executables' links; fonts, translations and the recognition models are
# data and have to be named, and so are the font libraries, which saving opens when it needs them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libharfbuzz-subset0, libharfbuzz0b, libfreetype6, fonts-ipafont-mincho, fonts-ipafont-gothic, fonts-ipamj-mincho, fonts-noto-cjk, qt6-translations-l10n, tesseract-ocr-jpn, tesseract-ocr-jpn-vert, tesseract-ocr-osd")
set(CPACK_STRIP_FILES ON)
include(CPack)
