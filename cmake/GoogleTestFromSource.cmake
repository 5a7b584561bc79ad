# GoogleTest for a cross build, compiled for the target from Debian's googletest source
# package (/usr/src/googletest): the build machine's libgtest cannot be linked into a
# Windows program.
#
# gtest_discover_tests would have to run each test program while building; here each
# program is one ctest test instead, run through CMAKE_CROSSCOMPILING_EMULATOR (Wine)
# once the fixture SNAPMEND_CROSS_TEST_FIXTURE is set up.
set(SNAPMEND_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian: googletest)")
if(NOT EXISTS ${SNAPMEND_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources at ${SNAPMEND_GOOGLETEST_SOURCE}: install googletest")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${SNAPMEND_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

function(gtest_discover_tests target)
  cmake_parse_arguments(ARG "" "DISCOVERY_TIMEOUT" "PROPERTIES" ${ARGN})
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES TIMEOUT 900 FIXTURES_REQUIRED "${SNAPMEND_CROSS_TEST_FIXTURE}" ${ARG_PROPERTIES})
endfunction()
