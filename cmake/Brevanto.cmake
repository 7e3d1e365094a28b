# Helpers shared by every folder.
#
# brevanto_library(<Name> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
#   One static library per folder of src/, made of every .cpp in it; headers are
#   included as "<Name>/Header.hpp" from src/. Target brevanto_<Name>, alias Brevanto::<Name>.
#
# brevanto_test(<Name> [DEPS <targets...>])
#   One GoogleTest program per folder of tests/, made of every .cpp in it, registered
#   with CTest under the label <Name> and run in a time zone other than Amsterdam's.
#
# brevanto_ui_test(<Name> [DEPS <targets...>])
#   The same for a folder of widget tests: its main is the screen-test harness of
#   tests/UI/support (an offscreen QApplication; include "UI/support/ScreenTest.hpp").

set(BREVANTO_WARNINGS -Wall -Wextra -Wpedantic)
set(BREVANTO_TEST_TZ "America/New_York")

function(brevanto_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  add_library(brevanto_${name} STATIC ${sources} ${headers})
  add_library(Brevanto::${name} ALIAS brevanto_${name})
  target_include_directories(brevanto_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(brevanto_${name} PRIVATE ${BREVANTO_WARNINGS})
  target_link_libraries(brevanto_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # Widget libraries parse Qt's widget headers once, as a precompiled header.
  if("Qt6::Widgets" IN_LIST ARG_DEPS)
    target_precompile_headers(brevanto_${name} PRIVATE <QtWidgets/QtWidgets>)
  endif()
endfunction()

function(brevanto_test name)
  brevanto_test_program(${name} GTest::gtest_main ${ARGN})
endfunction()

function(brevanto_ui_test name)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg Test)  # imported targets are per folder
  brevanto_test_program(${name} brevanto_ui_testsupport ${ARGN})
  # Widget tests pull in Qt's headers file by file (and some of them clash once pasted together),
  # so they compile one by one around a precompiled Qt header instead.
  set_target_properties(tests_${name} PROPERTIES UNITY_BUILD OFF)
  target_precompile_headers(tests_${name} PRIVATE <QtWidgets/QtWidgets> <QtTest/QtTest>)
endfunction()

function(brevanto_test_program name main)
  cmake_parse_arguments(ARG "" "" "DEPS;ENVIRONMENT" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(tests_${name} ${sources})
  target_compile_options(tests_${name} PRIVATE ${BREVANTO_WARNINGS})
  target_include_directories(tests_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(tests_${name} PRIVATE ${ARG_DEPS} GTest::gmock ${main})
  # Test programs compile as a few large units around one precompiled GoogleTest/GoogleMock
  # header: most of a test file's cost is those headers and their instantiations.
  set_target_properties(tests_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_precompile_headers(tests_${name} PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  gtest_discover_tests(tests_${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES LABELS ${name})
  # The discovered tests take their properties as one flat list, which splits an
  # ENVIRONMENT of several variables; set it afterwards on the discovered names.
  set(environment "TZ=${BREVANTO_TEST_TZ}" "QT_QPA_PLATFORM=offscreen"
                  "BREVANTO_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${ARG_ENVIRONMENT})
  set(env_file "${CMAKE_CURRENT_BINARY_DIR}/tests_${name}_environment.cmake")
  file(WRITE "${env_file}"
    "if(DEFINED tests_${name}_TESTS)\n"
    "  set_tests_properties(\${tests_${name}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
endfunction()
