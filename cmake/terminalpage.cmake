# The terminal page beside the program (<bin>/scripts/terminal): our own terminal.htm, terminal.css
# and terminal.js from scripts/terminal/page and the emulator (xterm.min.js, xterm.css, addon-fit.js)
# that scripts/terminal/vendor.sh copies from the pinned npm packages into scripts/terminal/dist.
# corvel-data depends on it, so the program and its scenario tests have the page.
file(GLOB CORVEL_TERMINALPAGE_OWN_FILES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/scripts/terminal/page/*)
add_custom_target(corvel-terminalpage ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/scripts/terminal
        -DTARGET=${CORVEL_BIN_DIR}/scripts/terminal
        -P ${CMAKE_SOURCE_DIR}/cmake/terminalpage-layout.cmake
    SOURCES ${CORVEL_TERMINALPAGE_OWN_FILES}
    COMMENT "Laying out the terminal page in scripts/terminal/ beside the program")
