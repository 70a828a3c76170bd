# Says why each test of the suite's last run that was skipped was skipped:
# CTest's summary names them, and each left a note of its reason in SKIPS
# (tests/main.cpp).
file(GLOB notes ${SKIPS}/*)
list(SORT notes)
foreach(note IN LISTS notes)
    file(READ ${note} text)
    string(STRIP "${text}" text)
    string(REPLACE "\n" " " text "${text}")
    message(NOTICE "skipped ${text}")
endforeach()
if(NOT notes)
    message(NOTICE "no test was skipped")
endif()
