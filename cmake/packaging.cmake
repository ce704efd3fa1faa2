# cpack -G DEB: one Debian package with both programs, their data, the desktop files, the manual
# pages and the completions. The libraries it needs are found by dpkg-shlibdeps.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane-datewise
        RENAME copyright)

set(CPACK_PACKAGE_NAME orvane-datewise)
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_CONTACT "Orvane team <datewise@orvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and repair Year-2000 date defects in executables")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Orvane DateWise Plus scans files and directory trees for byte patterns known to mishandle\n"
    "two-digit years, reports every instance, repairs them on request with backups, logs every\n"
    "change and undoes changes from its log. Repaired DOS programs call the date driver KORVA.SYS.\n"
    "The package holds the desktop program datewise and the command-line companion datewise-cli.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no linked library names: the window system and SVG picture plugins, and the faces the
# windows are sized for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, fonts-dejavu-core, fonts-dejavu-extra")
set(CPACK_GENERATOR DEB)
include(CPack)
