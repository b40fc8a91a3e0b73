# Lays out the diff page in <bin>/scripts/diff: the page's own files from scripts/diff/page (its
# module source excepted: the bundle carries it) and the bundle scripts/diff/vendor.sh built into
# scripts/diff/dist (run with cmake -P, the folders given as SOURCE and TARGET).
set(stamp ${SOURCE}/dist/.vendored)
if(NOT EXISTS ${stamp})
    message(FATAL_ERROR "The diff page's script is missing (${SOURCE}/dist): "
        "run  bash scripts/diff/vendor.sh  (scripts/install-deps.sh runs it too).")
endif()
foreach(input package-lock.json vendor.mjs page/diffpage.mjs)
    if(${SOURCE}/${input} IS_NEWER_THAN ${stamp})
        message(FATAL_ERROR "The diff page's script in ${SOURCE}/dist is older than "
            "scripts/diff/${input}: run  bash scripts/diff/vendor.sh")
    endif()
endforeach()
file(MAKE_DIRECTORY ${TARGET})
file(COPY ${SOURCE}/page/ DESTINATION ${TARGET} PATTERN *.mjs EXCLUDE)
file(COPY ${SOURCE}/dist/ DESTINATION ${TARGET} PATTERN .vendored EXCLUDE)
