# The Windows build (the engine, the exchange library and tally-table; no Qt program): compiler
# settings, Wine for running what a cross build makes, and the tool's zip.

# windows.h brings min and max macros that break std::min/std::max, and much that is not needed.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00 UNICODE _UNICODE)
# 64-bit file sizes and offsets in struct stat and off_t, as on Linux.
add_compile_definitions(_FILE_OFFSET_BITS=64)
# The C++ runtime, libgcc and winpthread linked in: the zip is one program and its tables, runnable
# from any folder without the compiler's DLLs beside it.
add_link_options(-static)

if(CMAKE_CROSSCOMPILING)
  # The build runs its own programs (the tables are made by the tool itself, the tests' discovery
  # lists their cases) under Wine, in a prefix of the build's own so no user's Wine is touched.
  set(TELLARY_WINEPREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH "Wine prefix the build runs its programs in")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
endif()

# The zip of the tool (`cpack -G ZIP` in the build folder): tally-table.exe, the eleven tables beside
# it, where it looks for them, a README and the copyright file, in one folder that runs from anywhere.
set(CMAKE_INSTALL_BINDIR .)
set(TELLARY_TABLE_INSTALL_DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION . RENAME COPYRIGHT.txt)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tally-table)
set(CPACK_PACKAGE_VENDOR "Vorn Software")
set(CPACK_PACKAGE_FILE_NAME "tally-table-${PROJECT_VERSION}-windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# MinGW's g++ 12 at -O3 reports a false overlap inside libstdc++'s string copying (-Wrestrict) in code
# that clang and g++ at other levels find clean; warnings stay errors otherwise.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TELLARY_WARNINGS -Wno-restrict)
endif()
