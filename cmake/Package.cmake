# The Debian package (`cpack -G DEB` in the build folder): everything `cmake --install` puts in place,
# with the changelog, copyright file and manual pages Debian asks of a package.
include(GNUInstallDirs)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorn-tellary)
set(CPACK_PACKAGE_VERSION "${TELLARY_PROGRAM_VERSION}")
# A Debian revision: the package is built from the program's own sources by its own build, not by Debian.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_VENDOR "Vorn Software")
set(CPACK_PACKAGE_CONTACT "Vorn Software <support@vornsoft.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reference tables for banking and card-processing work")
# Description lines stay under 80 characters, as Debian's tools read them.
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop viewer of eleven read-only lookup tables: ABA and routing numbers,
card BIN ranges, US ZIP codes, busy-signal phone numbers, SSN area numbers,
dial area codes and state names. It finds, filters, sorts, copies and exports
records, looks up pasted values, and comes with the tally-table command-line
tool. The ABA, routing and busy-phone tables hold sample rows until the user
imports the real directories.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TELLARY_HOME_PAGE}")
# The desktop entry, the compiled-in skin folder and the tables' folder are fixed from the install
# prefix at configure time, so the package must install under that same prefix (configure with
# -DCMAKE_INSTALL_PREFIX=/usr for a package that follows Debian's layout).
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The run-time libraries (Qt, ICU) become dependencies as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Debian's documents: the changelog and the manual pages compressed as Debian compresses them (gzip -9n,
# no name or time stamp, so the package is the same on every build), the copyright file as it is.
set(TELLARY_DOC_FULL_DIR ${CMAKE_INSTALL_PREFIX}/${TELLARY_DOC_INSTALL_DIR})
set(_pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(_pkg_out ${CMAKE_BINARY_DIR}/packaging)
configure_file(${_pkg_src}/changelog.Debian.in ${_pkg_out}/changelog.Debian @ONLY)
configure_file(${_pkg_src}/tellary.1.in ${_pkg_out}/tellary.1 @ONLY)
configure_file(${_pkg_src}/tally-table.1.in ${_pkg_out}/tally-table.1 @ONLY)
set(_gz "")
foreach(_f changelog.Debian tellary.1 tally-table.1)
  add_custom_command(
    OUTPUT ${_pkg_out}/${_f}.gz
    COMMAND gzip -9nfk ${_f}
    DEPENDS ${_pkg_out}/${_f}
    WORKING_DIRECTORY ${_pkg_out}
    COMMENT "Compressing ${_f}"
    VERBATIM)
  list(APPEND _gz ${_pkg_out}/${_f}.gz)
endforeach()
add_custom_target(package_docs ALL DEPENDS ${_gz})
install(FILES ${_pkg_out}/changelog.Debian.gz ${_pkg_src}/copyright DESTINATION ${TELLARY_DOC_INSTALL_DIR})
install(FILES ${_pkg_src}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME vorn-tellary)
install(FILES ${_pkg_out}/tellary.1.gz ${_pkg_out}/tally-table.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
include(CPack)
