# Installs the build into a fresh prefix and checks the files and the
# installed binary against the built one, on the shipped sample.
set(prefix ${BUILD}/install-test)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

set(installed ${prefix}/bin/trimshift${CMAKE_EXECUTABLE_SUFFIX})
foreach(file ${installed} ${prefix}/share/man/man1/trimshift.1)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

foreach(which installed built)
    if(which STREQUAL "installed")
        set(exe ${installed})
    else()
        set(exe ${BUILT})
    endif()
    execute_process(COMMAND ${EMULATOR} ${exe} ${SAMPLE} ${prefix}/${which}.3do 10 -2.5 0.125
                    RESULT_VARIABLE status_${which} OUTPUT_VARIABLE out_${which}
                    ERROR_VARIABLE err_${which})
endforeach()
if(NOT status_installed EQUAL 0 OR NOT err_installed STREQUAL "")
    message(FATAL_ERROR "installed binary: status ${status_installed}, stderr ${err_installed}")
endif()
if(NOT out_installed STREQUAL out_built OR NOT out_installed MATCHES "^converting...\n00: ")
    message(FATAL_ERROR "installed binary reports otherwise:\n${out_installed}")
endif()
file(SHA256 ${prefix}/installed.3do sum_installed)
file(SHA256 ${prefix}/built.3do sum_built)
if(NOT sum_installed STREQUAL sum_built)
    message(FATAL_ERROR "installed binary writes other bytes")
endif()
file(REMOVE_RECURSE ${prefix})
