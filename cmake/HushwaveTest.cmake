find_package(GTest REQUIRED)
include(GoogleTest)

# hushwave_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One executable per unit; every TEST inside becomes its own ctest entry.
function(hushwave_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} hushwave_testsupport GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()

# Every <unit>_test.cpp in the calling folder becomes the test executable <unit>_test.
function(hushwave_add_folder_tests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${test_sources})
    get_filename_component(unit ${src} NAME_WE)
    hushwave_add_test(${unit} SOURCES ${src} LIBS ${ARG_LIBS})
  endforeach()
endfunction()
