# Lays out the terminal page in <bin>/scripts/terminal: the page's own files from
# scripts/terminal/page and the emulator and its fit addon that scripts/terminal/vendor.sh copied
# into scripts/terminal/dist (run with cmake -P, the folders given as SOURCE and TARGET).
set(stamp ${SOURCE}/dist/.vendored)
if(NOT EXISTS ${stamp})
    message(FATAL_ERROR "The terminal page's emulator is missing (${SOURCE}/dist): "
        "run  bash scripts/terminal/vendor.sh  (scripts/install-deps.sh runs it too).")
endif()
if(${SOURCE}/package-lock.json IS_NEWER_THAN ${stamp})
    message(FATAL_ERROR "The terminal page's emulator in ${SOURCE}/dist is older than "
        "scripts/terminal/package-lock.json: run  bash scripts/terminal/vendor.sh")
endif()
file(MAKE_DIRECTORY ${TARGET})
file(COPY ${SOURCE}/page/ DESTINATION ${TARGET})
file(COPY ${SOURCE}/dist/ DESTINATION ${TARGET} PATTERN .vendored EXCLUDE)
