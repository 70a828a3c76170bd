# A release's build: the same commit gives the same bytes, wherever and
# whenever it is built: no build folder in the binary, no link time in the
# exe.
if(TRIMSHIFT_REPRODUCIBLE OR TRIMSHIFT_DEB)
    foreach(target trimshift trimshift_core)
        target_compile_options(${target} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                               -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
    endforeach()
    if(WIN32)
        target_link_options(trimshift PRIVATE -Wl,--no-insert-timestamp)
    endif()
endif()
