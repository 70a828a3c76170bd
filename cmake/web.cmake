# The tool for the browser: the same main and sources, compiled by
# Emscripten into one classic script, web/trimshift.js, beside the page.
#
# One file, the WebAssembly inside it, so that the page also works when
# opened as a file, where a separate .wasm cannot be fetched. The tool is a
# factory that gives a fresh instance for each run, which Trimshift.run
# (web/api.js) starts in a Web Worker; the instance's files live in memory.
set(web ${PROJECT_SOURCE_DIR}/web)
set_target_properties(trimshift PROPERTIES SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/web)
target_link_options(trimshift PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=TrimshiftModule -sINVOKE_RUN=0
    # Exiting flushes the report, as at the end of a process.
    -sEXIT_RUNTIME=1
    -sEXPORTED_RUNTIME_METHODS=callMain,FS -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1
    -sENVIRONMENT=web,worker
    "SHELL:--extern-pre-js ${web}/engine-begin.js" "SHELL:--extern-post-js ${web}/api.js")
set_property(TARGET trimshift APPEND PROPERTY LINK_DEPENDS ${web}/engine-begin.js ${web}/api.js)
configure_file(${web}/index.html ${PROJECT_BINARY_DIR}/web/index.html COPYONLY)
