# Helpers shared by every module: one static library per folder, one GoogleTest executable per
# library, benchmarks labelled "bench" so the default test run leaves them out.

set(CORVEL_PCH_HEADERS
    <QString> <QStringList> <QList> <QHash> <QMap> <QByteArray> <QObject> <QFile> <QDir>
    <memory> <vector> <string> <functional> <algorithm>)

function(corvel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# corvel_library(<name> SOURCES ... [DEPS ...])
function(corvel_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_precompile_headers(${name} PRIVATE ${CORVEL_PCH_HEADERS})
    corvel_warnings(${name})
endfunction()

# corvel_test(<name> SOURCES ... DEPS ... [OWN_MAIN]): a GoogleTest executable registered with
# CTest. Tests run from the bin folder so data/ is found as the program finds it. With OWN_MAIN
# one of the sources supplies main() (for tests that need an application object).
function(corvel_test name)
    cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_compile_definitions(${name} PRIVATE
        CORVEL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
        CORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_precompile_headers(${name} PRIVATE ${CORVEL_PCH_HEADERS})
    corvel_warnings(${name})
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CORVEL_BIN_DIR}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${ARG_LABELS}")
endfunction()

# corvel_bench(<name> SOURCES ... DEPS ...): a Google Benchmark program, run only with -L bench.
function(corvel_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ARGS" ${ARGN})
    if(NOT benchmark_FOUND)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    corvel_warnings(${name})
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS} WORKING_DIRECTORY ${CORVEL_BIN_DIR})
    set_tests_properties(${name} PROPERTIES LABELS bench)
endfunction()
