# The engine: the tool compiled to WebAssembly by Emscripten, one main and
# the same sources for the page's worker and for Node. What it exports,
# functions and runtime methods, is declared once, in
# src/engine/exports.json, which both builds read here and the test of the
# built engines (src/engine/exports.test.js) reads too.
#
#   trimshift_engine(TARGET NAME FACTORY [SLEEPS] OPTIONS ...)
#
# FACTORY: the name of the factory function the engine's script defines;
# SLEEPS: the engine's reads may sleep until their bytes arrive (the
# page's, built with Asyncify, whose runtime it then exports too).
file(READ ${PROJECT_SOURCE_DIR}/src/engine/exports.json trimshift_exports_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/engine/exports.json)

function(trimshift_engine_list key out)
    string(JSON count LENGTH "${trimshift_exports_json}" ${key})
    math(EXPR last "${count} - 1")
    set(names "")
    foreach(i RANGE ${last})
        string(JSON name GET "${trimshift_exports_json}" ${key} ${i})
        list(APPEND names ${name})
    endforeach()
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# Every engine the README names (Chromium, Firefox, Safari 16.4, Node
# 18.15 and later) runs WebAssembly's 128-bit SIMD: the tag scan takes
# its SSE2 form there, as Emscripten gives it (scan.cpp). Off, for the
# benchmark's rows before and after.
option(TRIMSHIFT_WASM_SIMD "Build the engines with WebAssembly SIMD" ON)

function(trimshift_engine target)
    cmake_parse_arguments(PARSE_ARGV 1 engine "SLEEPS" "FACTORY" "OPTIONS")
    if(TRIMSHIFT_WASM_SIMD)
        target_compile_options(${target} PRIVATE -msimd128 -msse2)
        target_link_options(${target} PRIVATE -msimd128)
    endif()
    trimshift_engine_list(functions functions)
    trimshift_engine_list(runtime runtime)
    if(engine_SLEEPS)
        trimshift_engine_list(sleeps sleeps)
        list(APPEND runtime ${sleeps})
        list(APPEND engine_OPTIONS -sASYNCIFY=1 -sASYNCIFY_IMPORTS=wasi_snapshot_preview1.fd_read)
    endif()
    list(JOIN functions "," functions)
    list(JOIN runtime "," runtime)
    # An instance's memory starts at 1 MiB: the tool's buffer, its stack and
    # what the C library allocates, all a run needs whatever the model's
    # size (the arguments go to its heap, shared/run.js).
    target_link_options(${target} PRIVATE
        -sMODULARIZE=1 -sEXPORT_NAME=${engine_FACTORY} -sINVOKE_RUN=0
        -sEXPORTED_FUNCTIONS=${functions} -sEXPORTED_RUNTIME_METHODS=${runtime}
        -sINITIAL_MEMORY=1MB -sTOTAL_STACK=128KB -sALLOW_MEMORY_GROWTH=1 ${engine_OPTIONS})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/engine/exports.json)
endfunction()
