# Lays out the hidden tool page's scripts in <bin>/scripts: our own files from tools/scripts and
# the libraries scripts/jstools/vendor.sh built into scripts/jstools/dist (run with cmake -P, the
# folders given as OWN, VENDORED and TARGET).
set(stamp ${VENDORED}/.vendored)
if(NOT EXISTS ${stamp})
    message(FATAL_ERROR "The JavaScript tool libraries are missing (${VENDORED}): "
        "run  bash scripts/jstools/vendor.sh  (scripts/install-deps.sh runs it too).")
endif()
foreach(input package-lock.json vendor.mjs)
    if(${VENDORED}/../${input} IS_NEWER_THAN ${stamp})
        message(FATAL_ERROR "The JavaScript tool libraries in ${VENDORED} are older than "
            "scripts/jstools/${input}: run  bash scripts/jstools/vendor.sh")
    endif()
endforeach()
file(MAKE_DIRECTORY ${TARGET})
file(COPY ${OWN}/ DESTINATION ${TARGET} PATTERN CMakeLists.txt EXCLUDE)
file(COPY ${VENDORED}/ DESTINATION ${TARGET} PATTERN .vendored EXCLUDE)
