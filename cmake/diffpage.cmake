# The AI Code Preview's diff page beside the program (<bin>/scripts/diff): our own diff.htm and
# diff.css from scripts/diff/page and diff.js, which scripts/diff/vendor.sh bundles from the page's
# script and the pinned CodeMirror packages into scripts/diff/dist. corvel-data depends on it, so
# the program and its scenario tests have the page.
set(CORVEL_DIFFPAGE_DIST ${CMAKE_SOURCE_DIR}/scripts/diff/dist)
file(GLOB CORVEL_DIFFPAGE_OWN_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/diff/page/*)
add_custom_target(corvel-diffpage ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/scripts/diff
        -DTARGET=${CORVEL_BIN_DIR}/scripts/diff
        -P ${CMAKE_SOURCE_DIR}/cmake/diffpage-layout.cmake
    SOURCES ${CORVEL_DIFFPAGE_OWN_FILES}
    COMMENT "Laying out the diff page in scripts/diff/ beside the program")
