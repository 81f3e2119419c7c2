# SPDX-License-Identifier: MIT
# Installing and the Debian package. One version number, the project's.
set(TAVREL_DESKTOP_ID io.github.tavrel.Tavrel)
set(TAVREL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tavrel)

install(TARGETS tavrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/${TAVREL_DESKTOP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/${TAVREL_DESKTOP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/tavrel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/resources/tavrel-64.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME tavrel.png)
install(FILES ${PROJECT_SOURCE_DIR}/resources/copyright DESTINATION ${TAVREL_DOC_DIR})
# The sample captures and their README, where Debian puts a package's examples. Installed
# read-only: the README says to copy one into a folder of one's own first.
install(FILES ${PROJECT_SOURCE_DIR}/samples/README.md ${PROJECT_SOURCE_DIR}/samples/board-1000dpi.bmp
        ${PROJECT_SOURCE_DIR}/samples/board-1003dpi.bmp
        ${PROJECT_SOURCE_DIR}/samples/board-500dpi-rle8.bmp
        ${PROJECT_SOURCE_DIR}/samples/board-600dpi-1bit.bmp
        DESTINATION ${TAVREL_DOC_DIR}/examples)

# The manual page and the changelog, compressed as Debian wants them: gzip -9, no name or time
# stamp inside, so the package is the same on every build.
configure_file(${PROJECT_SOURCE_DIR}/resources/tavrel.1.in ${PROJECT_BINARY_DIR}/tavrel.1 @ONLY)
foreach(source ${PROJECT_BINARY_DIR}/tavrel.1 ${PROJECT_SOURCE_DIR}/resources/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}.gz
    COMMAND gzip -9n -c ${source} > ${PROJECT_BINARY_DIR}/${name}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND TAVREL_COMPRESSED ${PROJECT_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${TAVREL_COMPRESSED})
install(FILES ${PROJECT_BINARY_DIR}/tavrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${TAVREL_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VENDOR "Tavrel")
set(CPACK_PACKAGE_CONTACT "Tavrel developers <dev@tavrel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# CPack puts the summary on the first line, this below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tavrel is for people who make printed-circuit boards from a screen capture
of the layout. It opens the capture (a Windows BMP or a PNG file), learns its
true resolution from two clicks on features a known distance apart (a preset
of 100 to 2000 mils, or any length typed with its unit with Ctrl+R), keeps
that calibration in a small INI file beside the capture, and prints the
capture so that one inch on the board is exactly one inch on paper, to a CUPS
printer or to a PDF file.
.
A click on a pad marks its centre, Shift+click the plain pixel column, and
Ctrl+click on two points checks a distance on the calibrated capture. Each
printer keeps its own options: mirror for toner transfer, negative for film,
and a scale correction from a measured test page.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageChecks.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine")
include(CPack)
