# The page's and the engine's scripts that need no browser, under Node's
# own test runner: `node --test web/`, each *.test.js beside its module.
# Without Node the test is skipped, with a note of why (tests/skips.cmake
# reads it): CTest takes the line printed for it as the skip
# (SKIP_REGULAR_EXPRESSION), since a script cannot choose its own exit
# status before CMake 3.29.
#
#   cmake -DNODE=... -DWEB=web -DSKIPS=build/Testing/skips -P node_test.cmake
set(note ${SKIPS}/Scripts.UnderNode)
if(NOT NODE)
    file(WRITE ${note} "Scripts.UnderNode: no node to run web/*.test.js (Debian: apt-get install nodejs)\n")
    message(NOTICE "Scripts.UnderNode: skipped, no node")
    return()
endif()
file(REMOVE ${note})
execute_process(COMMAND ${NODE} --test ${WEB} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "node --test ${WEB}: ${rc}")
endif()
