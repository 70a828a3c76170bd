# The browser build's targets, for a build with Emscripten
# (cmake/toolchains/emscripten.cmake): the same main and sources, in
# web/trimshift.js beside the page.
#
# One script, the WebAssembly inside it as text, so that the page also
# works when opened as a file, where a separate .wasm cannot be fetched.
# The engine is a factory that gives a fresh instance for each run, which
# Trimshift.run (web/api.js) starts in a Web Worker on files of the
# worker's own (web/worker.js). cmake/web-compose.cmake puts the three
# together.
#
# The tool reads its model synchronously, but some browsers let the worker
# have the model only as messages from the page: Asyncify lets the run
# sleep inside read() until the bytes it asks for arrive. Only the calls
# on the way to read() are rewritten for it.
#
# The worker hands each instance its memory (web/worker.js keeps two and
# clears them), which starts at 1 MiB: the tool's buffer, its stack and
# what the C library allocates, all a run needs whatever the model's size.
set(web ${PROJECT_SOURCE_DIR}/web)
find_package(Python3 REQUIRED COMPONENTS Interpreter) # Emscripten's own driver needs it too
set_target_properties(trimshift PROPERTIES OUTPUT_NAME trimshift-engine SUFFIX .js)
target_sources(trimshift PRIVATE src/web_exports.cpp)
target_link_options(trimshift PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=TrimshiftModule -sINVOKE_RUN=0
    -sASYNCIFY=1 -sASYNCIFY_IMPORTS=wasi_snapshot_preview1.fd_read
    -sEXPORTED_FUNCTIONS=_main,_fflush,_trimshift_read_offset,_trimshift_crc32,_trimshift_message_name,_trimshift_record_line
    -sEXPORTED_RUNTIME_METHODS=callMain,ccall,FS,Asyncify
    -sIMPORTED_MEMORY=1 -sINITIAL_MEMORY=1MB -sTOTAL_STACK=128KB -sALLOW_MEMORY_GROWTH=1
    -sENVIRONMENT=worker)
add_custom_command(TARGET trimshift POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DENGINE=$<TARGET_FILE:trimshift>
            -DWASM=$<TARGET_FILE_DIR:trimshift>/trimshift-engine.wasm -DPYTHON=${Python3_EXECUTABLE}
            -DWEB=${web} -DOUT=${PROJECT_BINARY_DIR}/web/trimshift.js
            -P ${PROJECT_SOURCE_DIR}/cmake/web-compose.cmake
    COMMENT "web/trimshift.js: the API, the engine and the worker"
    VERBATIM)
set_property(TARGET trimshift APPEND PROPERTY LINK_DEPENDS ${web}/worker.js ${web}/api.js ${web}/crc32.js)
# The page's own files beside the script, as the build and the web zip
# hold them.
set(TRIMSHIFT_WEB_PAGE index.html page.js views.js zip.js)
foreach(page IN LISTS TRIMSHIFT_WEB_PAGE)
    configure_file(${web}/${page} ${PROJECT_BINARY_DIR}/web/${page} COPYONLY)
endforeach()
