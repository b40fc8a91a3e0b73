# Helpers shared by every module: one static library per folder, one GoogleTest executable per
# library, benchmarks labelled "bench" so the default test run leaves them out.

set(CORVEL_PCH_HEADERS
    <QString> <QStringList> <QList> <QHash> <QMap> <QByteArray> <QObject> <QFile> <QDir>
    <memory> <vector> <string> <functional> <algorithm>)

# ccache can cache compilations that use a precompiled header only when GCC leaves a marker of
# it in the preprocessed output.
if(CORVEL_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fpch-preprocess)
endif()

function(corvel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    if(CORVEL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Unity batches for the libraries only: test files each keep their own helpers in anonymous
# namespaces under the same names.
function(corvel_speedups target)
    if(CORVEL_PCH)
        target_precompile_headers(${target} PRIVATE ${CORVEL_PCH_HEADERS})
    endif()
    get_target_property(type ${target} TYPE)
    if(CORVEL_UNITY AND type STREQUAL "STATIC_LIBRARY")
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
endfunction()

# Path of Dir as seen from the folder the tests run in (build/bin). Compile definitions hold it
# relative, so that the test objects of two clones are the same and ccache shares them.
function(corvel_path_from_bin out dir)
    file(RELATIVE_PATH rel ${CORVEL_BIN_DIR} ${dir})
    if(rel STREQUAL "")
        set(rel ".")
    endif()
    set(${out} ${rel} PARENT_SCOPE)
endfunction()

# corvel_library(<name> SOURCES ... [DEPS ...])
function(corvel_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    corvel_speedups(${name})
    corvel_warnings(${name})
endfunction()

# corvel_test_paths(<target>): CORVEL_TEST_DATA (this module's tests/fixtures) and
# CORVEL_SOURCE_DIR, relative to build/bin; every test program starts in that folder.
function(corvel_test_paths target)
    corvel_path_from_bin(data ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures)
    corvel_path_from_bin(source ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE
        CORVEL_TEST_DATA="${data}" CORVEL_SOURCE_DIR="${source}")
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/runfrombin.cpp)
endfunction()

# corvel_test(<name> SOURCES ... DEPS ... [OWN_MAIN] [SLOW] [TIMEOUT seconds]): a GoogleTest
# executable registered with CTest. Tests run from the bin folder so data/ is found as the
# program finds it. With OWN_MAIN one of the sources supplies main() (for tests that need an
# application object). Every test case is bounded by TIMEOUT (default 120 s) and carries one
# label: its module (the name without "_tests": foundation, editor_model, ...), or "slow" for a
# SLOW executable, the tests that drive real programs or servers and take seconds each: left out
# of scripts/test.sh, run by CI as a stage of their own. (One label only: a list does not reach
# the discovered tests intact.)
function(corvel_test name)
    cmake_parse_arguments(ARG "OWN_MAIN;SLOW" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(ARG_SLOW)
        set(label slow)
    else()
        string(REGEX REPLACE "_tests$" "" label ${name})
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    corvel_test_paths(${name})
    corvel_speedups(${name})
    corvel_warnings(${name})
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CORVEL_BIN_DIR}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${label}
            TIMEOUT ${ARG_TIMEOUT})
endfunction()

# corvel_bench(<name> SOURCES ... DEPS ...): a Google Benchmark program, run only with -L bench.
function(corvel_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ARGS" ${ARGN})
    if(NOT benchmark_FOUND)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    corvel_test_paths(${name})
    corvel_warnings(${name})
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS} WORKING_DIRECTORY ${CORVEL_BIN_DIR})
    # A benchmark whose reference could not run says so, and counts as skipped, not passed.
    set_tests_properties(${name} PROPERTIES LABELS bench
        SKIP_REGULAR_EXPRESSION "reference skipped: ")
endfunction()
