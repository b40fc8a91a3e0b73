# The hidden tool page's scripts beside the program (<bin>/scripts): handler.js, the tool scripts
# and option files of tools/scripts, and the tool libraries (JSHint, CSScomb, Prettier, CSSO,
# js-beautify, Terser) that scripts/jstools/vendor.sh builds from the pinned npm packages into
# scripts/jstools/dist. corvel-data depends on it, so the program and its scenario tests have
# them.
set(CORVEL_JSTOOLS_DIST ${CMAKE_SOURCE_DIR}/scripts/jstools/dist)
file(GLOB_RECURSE CORVEL_JSTOOLS_OWN_FILES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tools/scripts/*)
add_custom_target(corvel-jstools ALL
    COMMAND ${CMAKE_COMMAND} -DOWN=${CMAKE_SOURCE_DIR}/tools/scripts
        -DVENDORED=${CORVEL_JSTOOLS_DIST} -DTARGET=${CORVEL_BIN_DIR}/scripts
        -P ${CMAKE_SOURCE_DIR}/cmake/jstools-layout.cmake
    SOURCES ${CORVEL_JSTOOLS_OWN_FILES}
    COMMENT "Laying out the JavaScript tools in scripts/ beside the program")

# The page's replies beside the same packages run directly under node (tools/tests): one test per
# group so that they run side by side.
find_program(CORVEL_NODE node)
if(CORVEL_NODE)
    foreach(group
            "Css|CSScomb formats|CSSO minifies"
            "CssPrettier|Prettier formats Bootstrap|Prettier's missing"
            "Js|Terser minifies|JSHint reports|JSX component|js-beautify formats"
            "Blocks|blocks of a page|an error names|cannot serve|parser follows|option texts"
            "Lint|JSHint's report|cannot get past")
        string(REGEX MATCH "^([^|]*)\\|(.*)$" matched "${group}")
        set(name ${CMAKE_MATCH_1})
        set(pattern ${CMAKE_MATCH_2})
        add_test(NAME tools.PageTools.${name}
            COMMAND ${CORVEL_NODE} --test "--test-name-pattern=${pattern}"
                ${CMAKE_SOURCE_DIR}/tools/tests/pagetools.test.mjs)
        set_tests_properties(tools.PageTools.${name} PROPERTIES LABELS tools TIMEOUT 120
            ENVIRONMENT "CORVEL_SCRIPTS_DIR=${CORVEL_BIN_DIR}/scripts;CORVEL_JSTOOLS_MODULES=${CMAKE_SOURCE_DIR}/scripts/jstools/node_modules")
    endforeach()
endif()
