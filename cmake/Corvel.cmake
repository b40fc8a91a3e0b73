# Helpers shared by every module: one library per folder, one GoogleTest executable per
# library, benchmarks labelled "bench" so the default test run leaves them out.

# The test programs share one precompiled header: the standard, Qt and GoogleTest headers that
# most test files include, which a test object otherwise spends most of its time parsing. It is
# made once, by corvel_test_pch, with only the definitions every test program has (Qt Core's and
# GoogleTest's): GCC refuses a precompiled header made with a definition the program lacks, so
# the other Qt modules lend their include folders and not their definitions. A program that
# cannot use it fails to build (-Winvalid-pch with -Werror) instead of quietly parsing it all.
# The libraries have none: at -O2 their objects spend their time optimising, not parsing.
set(CORVEL_TEST_PCH_HEADERS
    <algorithm> <functional> <map> <memory> <optional> <set> <string> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject>
    <QPointer> <QRegularExpression> <QSet> <QString> <QStringList> <QTemporaryDir> <QTimer> <QUrl>
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QKeyEvent> <QLabel> <QLineEdit>
    <QMenu> <QPainter> <QPushButton> <QTreeView> <QVBoxLayout> <QWidget>
    <gtest/gtest.h> <gmock/gmock.h>)

function(corvel_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    if(CORVEL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# The test programs' own code is compiled without optimisation: at -O2 GoogleTest's macros and
# the test bodies took half of a clean build's compile time, and nothing there needs the speed.
# The libraries under test, the benchmarks and the program keep the build type's flags.
option(CORVEL_TEST_CODE_O0 "Compile the test programs' own sources with -O0" ON)
function(corvel_test_code target)
    if(CORVEL_TEST_CODE_O0)
        target_compile_options(${target} PRIVATE -O0)
    endif()
    if(CORVEL_PCH)
        # Most programs have -pthread from their libraries; all must, for the header to fit.
        # ccache can cache a compilation that uses the header only when GCC leaves a marker of
        # it in the preprocessed output (-fpch-preprocess).
        target_compile_options(${target} PRIVATE -pthread -fpch-preprocess)
        if(NOT target STREQUAL "corvel_test_pch")
            target_precompile_headers(${target} REUSE_FROM corvel_test_pch)
        endif()
    endif()
endfunction()
if(CORVEL_PCH)
    set(stub ${CMAKE_BINARY_DIR}/corvel_test_pch.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// The test programs' precompiled header is made with this.\n")
    add_library(corvel_test_pch OBJECT ${stub})
    target_link_libraries(corvel_test_pch PRIVATE Qt6::Core GTest::gtest GTest::gmock)
    target_include_directories(corvel_test_pch SYSTEM PRIVATE
        $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
    target_precompile_headers(corvel_test_pch PRIVATE ${CORVEL_TEST_PCH_HEADERS})
    set_target_properties(corvel_test_pch PROPERTIES AUTOMOC OFF)
    corvel_test_code(corvel_test_pch)
endif()

# Unity batches for the libraries and for the test programs built by corvel_test: a test file
# parses Qt's and GoogleTest's headers for a third of its compile time, and a batch of eight
# parses them once. The batches are written here rather than by CMake's UNITY_BUILD, whose
# files include each source by its absolute path: a clone in another folder would then miss
# ccache's direct mode on every batch and run the preprocessor for each. Ours include them by
# their path relative to the batch, the same in every clone.
#
# corvel_batched_sources(<out> <target> <sources>...): the sources to give the target: the
# batches, the sources compiled apart, and the headers beside each batched source, <name>.h and
# <name>_p.h (moc looks for a class's Q_OBJECT there). Compiled apart: a source with
# SKIP_UNITY_BUILD_INCLUSION set in its folder before the target is made, one listed in
# CORVEL_SEPARATE_TEST_SOURCES, and one that declares a Qt object itself (moc's output is
# included at its end).
set(CORVEL_BATCH_SIZE 8)
function(corvel_batched_sources out target)
    if(NOT CORVEL_UNITY)
        set(${out} ${ARGN} PARENT_SCOPE)
        return()
    endif()
    set(result)
    set(batched)
    set(separate)
    foreach(file IN LISTS CORVEL_SEPARATE_TEST_SOURCES)
        list(APPEND separate ${CMAKE_SOURCE_DIR}/${file})
    endforeach()
    foreach(source IN LISTS ARGN)
        get_filename_component(file ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        set(apart OFF)
        if(NOT file MATCHES "\\.cpp$" OR NOT EXISTS ${file} OR file IN_LIST separate)
            set(apart ON)
        else()
            get_source_file_property(skip ${file} SKIP_UNITY_BUILD_INCLUSION)
            file(STRINGS ${file} qobject REGEX "Q_(OBJECT|GADGET|NAMESPACE)" LIMIT_COUNT 1)
            if(skip OR qobject)
                set(apart ON)
            endif()
        endif()
        if(apart)
            list(APPEND result ${source})
        else()
            list(APPEND batched ${file})
            get_filename_component(stem ${file} NAME_WLE)
            get_filename_component(folder ${file} DIRECTORY)
            foreach(header ${folder}/${stem}.h ${folder}/${stem}_p.h)
                if(EXISTS ${header})
                    list(APPEND result ${header})
                endif()
            endforeach()
        endif()
    endforeach()
    list(LENGTH batched count)
    if(count LESS 2)
        set(${out} ${ARGN} PARENT_SCOPE)
        return()
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
    set(index 0)
    set(text "")
    set(inBatch 0)
    foreach(file IN LISTS batched)
        file(RELATIVE_PATH rel ${dir} ${file})
        string(APPEND text "#include \"${rel}\"\n")
        math(EXPR inBatch "${inBatch} + 1")
        if(inBatch EQUAL CORVEL_BATCH_SIZE)
            file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${text}" @ONLY)
            list(APPEND result ${dir}/batch_${index}.cpp)
            math(EXPR index "${index} + 1")
            set(text "")
            set(inBatch 0)
        endif()
    endforeach()
    if(inBatch GREATER 0)
        file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${text}" @ONLY)
        list(APPEND result ${dir}/batch_${index}.cpp)
    endif()
    # The batches' names include the sources: an edit of one rebuilds its batch (through the
    # compiler's dependency list), and cmake runs again when one is added or removed.
    set(${out} ${result} PARENT_SCOPE)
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
    corvel_batched_sources(sources ${name} ${ARG_SOURCES})
    add_library(${name} ${CORVEL_LIBRARY_TYPE} ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    corvel_warnings(${name})
endfunction()

# corvel_test_paths(<target>): CORVEL_TEST_DATA (this module's tests/fixtures) and
# CORVEL_SOURCE_DIR, relative to build/bin; every test program starts in that folder
# (tests/support/runfrombin.cpp, linked here).
function(corvel_test_paths target)
    corvel_path_from_bin(data ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures)
    corvel_path_from_bin(source ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE
        CORVEL_TEST_DATA="${data}" CORVEL_SOURCE_DIR="${source}")
    target_link_libraries(${target} PRIVATE corvel_runfrombin)
endfunction()

# corvel_test(<name> SOURCES ... DEPS ... [OWN_MAIN] [SLOW] [TIMEOUT seconds] [COST seconds]
# [LABEL label] [FIXTURES fixtures]): a
# GoogleTest executable registered with CTest. Tests run from the bin folder so data/ is found as
# the program finds it. With OWN_MAIN one of the sources supplies main() (for tests that need an
# application object). COST is about how long the program's longest case takes on a 2-core
# machine: ctest starts the costliest cases first, so that in a fresh clone (no timings of an
# earlier run yet) one long case does not start last and run alone while the other cores idle.
# Every test case is bounded by TIMEOUT (default 120 s) and carries one label: its module (the
# name without "_tests": foundation, editor_model, ...), or "slow" for a SLOW executable, the
# tests that drive real programs or servers and take seconds each: left out of scripts/test.sh,
# run by CI with all the others. LABEL gives another one (agents: the tests that install outside
# programs first). (One label only: a list does not reach the discovered tests intact.) FIXTURES
# names the CTest fixtures every case requires.
function(corvel_test name)
    cmake_parse_arguments(ARG "OWN_MAIN;SLOW" "TIMEOUT;COST;LABEL;FIXTURES" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(NOT ARG_COST)
        set(ARG_COST 0)
    endif()
    if(ARG_LABEL)
        set(label ${ARG_LABEL})
    elseif(ARG_SLOW)
        set(label slow)
    else()
        string(REGEX REPLACE "_tests$" "" label ${name})
    endif()
    corvel_batched_sources(sources ${name} ${ARG_SOURCES})
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    corvel_test_paths(${name})
    corvel_warnings(${name})
    corvel_test_code(${name})
    if(CORVEL_UNITY)
        # A test fixture in a file's anonymous namespace is fine in that file; in a batch the
        # file is an included one, and GCC takes the fixture for a header's.
        target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CORVEL_BIN_DIR}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${label}
            TIMEOUT ${ARG_TIMEOUT} COST ${ARG_COST} FIXTURES_REQUIRED "${ARG_FIXTURES}"
            # No test reaches the desktop's own session bus, and so never its keyring: the
            # tests that need a Secret Service start one on a bus of their own.
            ENVIRONMENT_MODIFICATION
            "DBUS_SESSION_BUS_ADDRESS=set:unix:path=/nonexistent/corvel-tests-use-their-own-bus")
endfunction()

# corvel_bench(<name> SOURCES ... DEPS ...): a Google Benchmark program, run only with -L bench.
# Nothing with CORVEL_BENCHMARKS off: a module tests `if(TARGET <name>)` before it adds to one.
function(corvel_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ARGS" ${ARGN})
    if(NOT CORVEL_BENCHMARKS OR NOT benchmark_FOUND)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    # tests/support/benchgoal.h, whatever the program links.
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    corvel_test_paths(${name})
    corvel_warnings(${name})
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS} WORKING_DIRECTORY ${CORVEL_BIN_DIR})
    # A benchmark whose reference could not run says so, and counts as skipped, not passed.
    set_tests_properties(${name} PROPERTIES LABELS bench
        SKIP_REGULAR_EXPRESSION "reference skipped: ")
endfunction()

# Test sources compiled on their own, outside the batches of their programs: each has helpers of
# its own under names another test file of the same program uses too.
set(CORVEL_SEPARATE_TEST_SOURCES
    app/tests/commandneeds_test.cpp
    app/tests/debugger_test.cpp
    app/tests/diskchanges_test.cpp
    app/tests/fileexplorer_test.cpp
    app/tests/projectswitch_test.cpp
    app/tests/publishing_test.cpp
    app/tests/remoteservers_test.cpp
    app/tests/reopen_test.cpp
    authoring/tests/linkdialog_test.cpp
    commands/tests/barstore_test.cpp
    commands/tests/customizebar_test.cpp
    commands/tests/macrocommands_test.cpp
    commands/tests/mainwindowhandlers_test.cpp
    commands/tests/scriptcommands_test.cpp
    debugger/tests/xdebugclient_test.cpp
    documents/tests/documentzones_test.cpp
    editor/model/tests/easystrings_test.cpp
    editor/model/tests/highlight_reference_test.cpp
    editor/model/tests/highlightharness.cpp
    editor/view/tests/easyclipboard_test.cpp
    editor/view/tests/easyprint_test.cpp
    foundation/tests/myunicode_test.cpp
    foundation/tests/registryapi_test.cpp
    language/tests/codeindexscanner_test.cpp
    language/tests/colorvalues_test.cpp
    language/tests/cssreaders_test.cpp
    language/tests/jsdefinitions_test.cpp
    language/tests/jsparser_test.cpp
    language/tests/markuptags_oracle_test.cpp
    language/tests/phpdeclarations_test.cpp
    language/tests/phpmembers_test.cpp
    remote/tests/filexftpview_test.cpp
    remote/tests/ftplocalpane_test.cpp
    remote/tests/ftpoperations_test.cpp
    remote/tests/ftpoptionsdialog_test.cpp
    remote/tests/ftpsettings_test.cpp
    remote/tests/ftpthread_test.cpp
    remote/tests/localtargets_test.cpp
    remote/tests/projectstore_test.cpp
    remote/tests/projecttransfers_test.cpp
    remote/tests/publishdialogs_test.cpp
    remote/tests/remote_server_test.cpp
    remote/tests/remote_session_test.cpp
    remote/tests/remotecommands_server_test.cpp
    remote/tests/remotefilecommands_test.cpp
    remote/tests/support/testservers.cpp
    remote/tests/uicall_test.cpp
    search/tests/findinfiles_test.cpp
    search/tests/gotoanything_test.cpp
    shell/tests/globalsettings_test.cpp
    shell/tests/highlightersetup_test.cpp
    shell/tests/highlighterstyles_test.cpp
    tests/schemes/snippets_test.cpp
    webserver/tests/webserverform_test.cpp
    webserver/tests/webserverhandler_test.cpp
    webserver/tests/webserversite_test.cpp
)


# The targets of Dir and of every folder below it.
function(corvel_targets_below out dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        corvel_targets_below(more ${sub})
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# AUTOMOC off for every target none of whose sources (nor the headers beside each, the ones moc
# would scan with it: <name>.h and <name>_p.h) declares a Q_OBJECT, Q_GADGET or Q_NAMESPACE:
# most test and benchmark programs. moc's step and the empty mocs_compilation object each such
# target would build cost more than a minute of a cold 2-core build. A test file that gains a
# Q_OBJECT needs cmake to run again (touch CMakeLists.txt), or its program does not link.
#
# Those that need it run moc through cmake/moc-own-headers.sh.in (CORVEL_MOC_OWN_HEADERS): moc
# with this tree's and Qt's include folders only, not the compiler's and the system's.
option(CORVEL_MOC_OWN_HEADERS "Run moc with this tree's and Qt's include folders only" ON)
function(corvel_automoc_where_needed)
    set(moc "")
    if(CORVEL_MOC_OWN_HEADERS)
        get_target_property(CORVEL_MOC_EXECUTABLE Qt6::moc LOCATION)
        set(CORVEL_MOC_SOURCE_DIR ${CMAKE_SOURCE_DIR})
        set(CORVEL_MOC_BINARY_DIR ${CMAKE_BINARY_DIR})
        set(CORVEL_MOC_QT_HEADERS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS})
        set(CORVEL_MOC_QT_ARCHDATA ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_ARCHDATA})
        set(moc ${CMAKE_BINARY_DIR}/moc-own-headers.sh)
        configure_file(${CMAKE_SOURCE_DIR}/cmake/moc-own-headers.sh.in ${moc} @ONLY
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                WORLD_READ WORLD_EXECUTE)
    endif()
    corvel_targets_below(targets ${CMAKE_SOURCE_DIR})
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(automoc ${target} AUTOMOC)
        if(NOT automoc)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(base ${target} SOURCE_DIR)
        set(needed OFF)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<")
                continue()
            endif()
            get_filename_component(file ${source} ABSOLUTE BASE_DIR ${base})
            get_filename_component(stem ${file} NAME_WLE)
            get_filename_component(folder ${file} DIRECTORY)
            foreach(candidate ${file} ${folder}/${stem}.h ${folder}/${stem}_p.h)
                if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
                    file(STRINGS ${candidate} hits
                        REGEX "Q_(OBJECT|GADGET|NAMESPACE)" LIMIT_COUNT 1)
                    if(hits)
                        set(needed ON)
                        break()
                    endif()
                endif()
            endforeach()
            if(needed)
                break()
            endif()
        endforeach()
        if(NOT needed)
            set_target_properties(${target} PROPERTIES AUTOMOC OFF)
        elseif(moc)
            set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${moc})
        endif()
    endforeach()
endfunction()
