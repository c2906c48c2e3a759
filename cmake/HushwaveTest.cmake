find_package(GTest REQUIRED)
include(GoogleTest)

# A test's own code is assertions and fixtures around calls into the libraries, which keep the
# build type's optimisation: -Og compiles the macro-heavy test units in about half the time of
# -O3 and runs them about as fast. Debug builds keep -O0. A test that synthesises its own signals
# at length (mixes of voices and bands) is compiled as the libraries are: hushwave_library_code.
function(hushwave_test_code target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
endfunction()
function(hushwave_library_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O3> $<$<CONFIG:RelWithDebInfo>:-O2>)
endfunction()

# hushwave_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One executable per unit; every TEST inside becomes its own ctest entry.
function(hushwave_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} hushwave_testsupport GTest::gtest GTest::gtest_main)
  hushwave_test_code(${name})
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
