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
option(BREVANTO_OPTIMISE_TESTS "Compile the test programs' own code with the build type's optimisation" OFF)

function(brevanto_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  add_library(brevanto_${name} STATIC ${sources} ${headers})
  add_library(Brevanto::${name} ALIAS brevanto_${name})
  target_include_directories(brevanto_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(brevanto_${name} PRIVATE ${BREVANTO_WARNINGS})
  target_link_libraries(brevanto_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # Most of a unit's cost is the headers it shares with its neighbours (Qt, the
  # environment, the record templates): a library compiles as a few large units.
  brevanto_unity(brevanto_${name})
  # Widget libraries parse Qt's widget headers once, as a precompiled header.
  if("Qt6::Widgets" IN_LIST ARG_DEPS)
    target_precompile_headers(brevanto_${name} PRIVATE <QtWidgets/QtWidgets>)
  endif()
  # The layers the fuzz targets reach carry libFuzzer's coverage hooks, so the
  # one sanitizer build serves the tests and the fuzz targets alike.
  if(BREVANTO_FUZZ AND name IN_LIST BREVANTO_FUZZ_LAYERS)
    target_compile_options(brevanto_${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# BREVANTO_UNITY_BATCH files to a unit: a few large units build fastest from
# nothing, small ones keep a rebuild after one edit short.
set(BREVANTO_UNITY_BATCH 8 CACHE STRING "Source files compiled together in one unit")
function(brevanto_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BREVANTO_UNITY_BATCH})
endfunction()

function(brevanto_test name)
  brevanto_test_program(${name} GTest::gtest_main ${ARGN})
endfunction()

function(brevanto_ui_test name)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Svg Test)  # imported targets are per folder
  brevanto_test_program(${name} brevanto_ui_testsupport ${ARGN})
  target_precompile_headers(tests_${name} PRIVATE <QtWidgets/QtWidgets> <QtTest/QtTest>)
endfunction()

function(brevanto_test_program name main)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(tests_${name} ${sources})
  target_compile_options(tests_${name} PRIVATE ${BREVANTO_WARNINGS})
  target_include_directories(tests_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(tests_${name} PRIVATE ${ARG_DEPS} GTest::gmock ${main})
  # A test's own code compiles unoptimised in every build type: the code under
  # test is optimised as the build type says, and optimising the tests
  # themselves would be over half of an optimised build's compile time.
  if(NOT BREVANTO_OPTIMISE_TESTS)
    target_compile_options(tests_${name} PRIVATE -O0)
  endif()
  # Test programs compile as a few large units around one precompiled GoogleTest/GoogleMock
  # header: most of a test file's cost is those headers and their instantiations.
  brevanto_unity(tests_${name})
  target_precompile_headers(tests_${name} PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  # The program runs whole, in BREVANTO_TEST_SHARDS parts that CTest runs side by side
  # (GoogleTest's own sharding: part i of n runs every n-th test). Nothing is listed
  # ahead of the run, so a slow start on a busy machine cannot fail the suite; a
  # failing part names its failing tests, and one test runs by itself with
  #   build/asan/tests/<Folder>/tests_<Name> --gtest_filter=Suite.Test
  set(environment "TZ=${BREVANTO_TEST_TZ}" "QT_QPA_PLATFORM=offscreen"
                  "BREVANTO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(DEFINED BREVANTO_TEST_SHARDS_${name})
    set(shards ${BREVANTO_TEST_SHARDS_${name}})
  else()
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR part "${index} + 1")
    set(test_name "${name}")
    if(shards GREATER 1)
      set(test_name "${name}.${part}of${shards}")
    endif()
    add_test(NAME ${test_name} COMMAND tests_${name} --gtest_brief=1
             WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${test_name} PROPERTIES
      LABELS ${name} TIMEOUT 1500
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# brevanto_module(<name> SOURCES <files...> [DEPS <targets...>])
#   A shared module "libbrevanto-<name>.so" for a library only some features use
#   (Support/LoadableModule.hpp opens it on first use). It is built into
#   <build>/modules and installed into <libdir>/brevanto; its only exported
#   symbols are the entry points it marks itself. Target brevanto-<name>.
include(GNUInstallDirs)
set(BREVANTO_MODULE_BUILD_DIR "${PROJECT_BINARY_DIR}/modules")
set(BREVANTO_MODULE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/brevanto")
# Where the program finds the installed modules, from the folder it runs in.
file(RELATIVE_PATH BREVANTO_MODULE_INSTALL_RELATIVE "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${BREVANTO_MODULE_INSTALL_DIR}")
# And where its installed desktop entry lies (<datadir>/applications).
file(RELATIVE_PATH BREVANTO_DATA_INSTALL_RELATIVE "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_DATADIR}")
function(brevanto_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(brevanto-${name} MODULE ${ARG_SOURCES})
  target_include_directories(brevanto-${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(brevanto-${name} PRIVATE ${BREVANTO_WARNINGS})
  target_link_libraries(brevanto-${name} PRIVATE ${ARG_DEPS})
  set_target_properties(brevanto-${name} PROPERTIES
    PREFIX "lib" OUTPUT_NAME "brevanto-${name}"
    LIBRARY_OUTPUT_DIRECTORY "${BREVANTO_MODULE_BUILD_DIR}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    # Its libraries are the system's, found by the loader's own search: no
    # search path of its own (one CMake adds for a library outside the
    # loader's folders ends in an empty entry, the working folder).
    SKIP_BUILD_RPATH ON INSTALL_RPATH "")
  install(TARGETS brevanto-${name} LIBRARY DESTINATION "${BREVANTO_MODULE_INSTALL_DIR}")
endfunction()
