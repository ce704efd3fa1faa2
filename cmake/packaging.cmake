# cpack -G DEB: one Debian package with both programs, their data, the desktop files, the manual
# pages and the completions. The libraries it needs are found by dpkg-shlibdeps.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane-datewise
        RENAME copyright)

# The changelog, as Debian keeps a native package's: compressed, without a time stamp of its own.
# Its newest entry is the version being built.
set(changelog ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
file(STRINGS ${changelog} newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^orvane-datewise \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "${changelog} begins with \"${newest}\", not version ${PROJECT_VERSION}")
endif()
set(changelog_gz ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${changelog} > ${changelog_gz}
    DEPENDS ${changelog}
    COMMENT "Compressing the changelog")
add_custom_target(datewise_changelog ALL DEPENDS ${changelog_gz})
install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane-datewise)

set(CPACK_PACKAGE_NAME orvane-datewise)
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_CONTACT "Orvane team <datewise@orvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find and repair Year-2000 date defects in executables")
# Debian's lines of a long description hold at most 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Orvane DateWise Plus scans files and directory trees for byte patterns\n"
    "known to mishandle two-digit years, reports every instance, repairs them\n"
    "on request with backups, logs every change and undoes changes from its log.\n"
    "Repaired DOS programs call the date driver KORVA.SYS. The package holds the\n"
    "desktop program datewise and the command-line companion datewise-cli.")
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
