# The AI Chat page beside the program (<bin>/scripts/aichat): our own chat.htm, chat.css and
# chat.js from scripts/aichat/page and the jQuery that scripts/aichat/vendor.sh copies from the
# pinned npm package into scripts/aichat/dist. corvel-data depends on it, so the program and its
# scenario tests have the page.
file(GLOB CORVEL_AICHATPAGE_OWN_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/aichat/page/*)
add_custom_target(corvel-aichatpage ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/scripts/aichat
        -DTARGET=${CORVEL_BIN_DIR}/scripts/aichat
        -P ${CMAKE_SOURCE_DIR}/cmake/aichatpage-layout.cmake
    SOURCES ${CORVEL_AICHATPAGE_OWN_FILES}
    COMMENT "Laying out the AI Chat page in scripts/aichat/ beside the program")
