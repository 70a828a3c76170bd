# The browser build: Emscripten's own toolchain file, wherever this
# machine's Emscripten keeps it, for the presets and the release alike.
# Its programs run in a browser, on no machine of their own.
find_program(TRIMSHIFT_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${TRIMSHIFT_EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE TRIMSHIFT_EMSCRIPTEN
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${TRIMSHIFT_EMSCRIPTEN}/cmake/Modules/Platform/Emscripten.cmake)
set(TRIMSHIFT_MACHINE wasm32)
set(TRIMSHIFT_DEB_MACHINE "")
# Debian's Emscripten finds the parser of its JavaScript optimizer only
# through NODE_PATH: set for configuring, and for every compile and link.
if(EXISTS /usr/share/nodejs)
    set(ENV{NODE_PATH} /usr/share/nodejs)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()
