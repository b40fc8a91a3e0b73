# Lays out the AI Chat page in <bin>/scripts/aichat: the page's own files from scripts/aichat/page
# and the jQuery scripts/aichat/vendor.sh copied into scripts/aichat/dist (run with cmake -P, the
# folders given as SOURCE and TARGET).
set(stamp ${SOURCE}/dist/.vendored)
if(NOT EXISTS ${stamp})
    message(FATAL_ERROR "The AI Chat page's jQuery is missing (${SOURCE}/dist): "
        "run  bash scripts/aichat/vendor.sh  (scripts/install-deps.sh runs it too).")
endif()
if(${SOURCE}/package-lock.json IS_NEWER_THAN ${stamp})
    message(FATAL_ERROR "The AI Chat page's jQuery in ${SOURCE}/dist is older than "
        "scripts/aichat/package-lock.json: run  bash scripts/aichat/vendor.sh")
endif()
file(MAKE_DIRECTORY ${TARGET})
file(COPY ${SOURCE}/page/ DESTINATION ${TARGET})
file(COPY ${SOURCE}/dist/ DESTINATION ${TARGET} PATTERN .vendored EXCLUDE)
