# amb_add_tests(LIBS <libs...> [QT])
# Builds one test program per *_test.cpp file in the calling folder and
# registers it with CTest. QT links the test main that creates a
# QApplication on the offscreen platform; otherwise GoogleTest's own main.
function(amb_add_tests)
  cmake_parse_arguments(ARG "QT" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" prefix "${rel}")
  foreach(src IN LISTS test_sources)
    get_filename_component(name ${src} NAME_WE)
    set(target ${prefix}_${name})
    add_executable(${target} ${src})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} test_support GTest::gtest)
    if(ARG_QT)
      target_link_libraries(${target} PRIVATE test_qt_main Qt6::Widgets)
    else()
      target_link_libraries(${target} PRIVATE GTest::gtest_main)
    endif()
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;AMB_BIN_DIR=${CMAKE_BINARY_DIR}/bin;AMB_SOURCE_DIR=${CMAKE_SOURCE_DIR};${AMB_SANITIZER_ENVIRONMENT}"
      TIMEOUT 600)
  endforeach()
endfunction()
