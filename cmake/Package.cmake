# The Debian package (`cpack -G DEB` in the build folder): everything `cmake --install` puts in place.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorn-tellary)
set(CPACK_PACKAGE_VERSION "${TELLARY_PROGRAM_VERSION}")
set(CPACK_PACKAGE_VENDOR "Vorn Software")
set(CPACK_PACKAGE_CONTACT "Vorn Software <support@vornsoft.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reference tables for banking and card-processing work")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop viewer of eleven read-only lookup tables: ABA and routing numbers, card BIN ranges, US ZIP codes, busy-signal phone numbers, SSN area numbers, dial area codes and state names; with find, filter, sort, copy, a lookup of pasted values and the tally-table command-line tool.")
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
include(CPack)
