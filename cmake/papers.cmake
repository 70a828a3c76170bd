# The papers made from their sources at build time, so that each follows
# its sources whenever they change: the manual with its examples and the
# sample's report, and for the folders to unpack anywhere (Windows, the
# browser), the manual as HTML (by mandoc), the README and the license as
# .txt with CR LF line ends. cmake/generate.cmake writes each;
# cmake/install.cmake installs them.
find_program(TRIMSHIFT_GZIP gzip)
find_program(TRIMSHIFT_MANDOC mandoc)

# A paper OUT of PROJECT_BINARY_DIR from the sources that DEPENDS names,
# by generate.cmake with the given settings; OUT.gz too where gzip is at
# hand and GZIP is given.
function(trimshift_paper out)
    cmake_parse_arguments(PARSE_ARGV 1 paper "GZIP" "" "DEPENDS;SETTINGS")
    set(outputs ${PROJECT_BINARY_DIR}/${out})
    set(gzip "")
    if(paper_GZIP AND TRIMSHIFT_GZIP)
        list(APPEND outputs ${PROJECT_BINARY_DIR}/${out}.gz)
        set(gzip -DGZIP=${TRIMSHIFT_GZIP})
    endif()
    add_custom_command(OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} ${paper_SETTINGS} -DSOURCE=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
                -DOUT=${PROJECT_BINARY_DIR}/${out} ${gzip} -P ${PROJECT_SOURCE_DIR}/cmake/generate.cmake
        DEPENDS ${paper_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/generate.cmake
        COMMENT "${out}" VERBATIM)
    string(MAKE_C_IDENTIFIER "paper_${out}" target)
    add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

set(examples ${PROJECT_SOURCE_DIR}/doc/examples)
set(report ${PROJECT_SOURCE_DIR}/sample/model-shifted.txt)
trimshift_paper(trimshift.1 GZIP
    SETTINGS -DWHAT=manual -DIN=${PROJECT_SOURCE_DIR}/doc/trimshift.1.in -DEXAMPLES=${examples}
             -DREPORT=${report}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/trimshift.1.in ${examples}/shift-all.sh ${examples}/check.bat ${report})
set(TRIMSHIFT_MAN ${PROJECT_BINARY_DIR}/trimshift.1)
if(TRIMSHIFT_GZIP)
    set(TRIMSHIFT_MAN ${TRIMSHIFT_MAN}.gz)
endif()

# Each package's README is written for what that package holds
# (packaging/readme/), and each package carries the sample with its
# shifted copy and its report.
if(WIN32)
    set(TRIMSHIFT_README packaging/readme/windows.txt)
    # The report as the tool prints it there, its lines ending with CR LF.
    trimshift_paper(sample/model-shifted.txt SETTINGS -DWHAT=crlf -DIN=${PROJECT_SOURCE_DIR}/sample/model-shifted.txt
                    DEPENDS ${PROJECT_SOURCE_DIR}/sample/model-shifted.txt)
    set(TRIMSHIFT_SAMPLE_REPORT ${PROJECT_BINARY_DIR}/sample/model-shifted.txt)
elseif(EMSCRIPTEN)
    set(TRIMSHIFT_README packaging/readme/web.txt)
else()
    set(TRIMSHIFT_README packaging/readme/linux.md)
    if(TRIMSHIFT_DEB)
        set(TRIMSHIFT_README packaging/readme/debian.md)
    endif()
endif()
if(NOT TRIMSHIFT_SAMPLE_REPORT)
    set(TRIMSHIFT_SAMPLE_REPORT ${PROJECT_SOURCE_DIR}/sample/model-shifted.txt)
endif()
set(TRIMSHIFT_SAMPLE ${PROJECT_SOURCE_DIR}/sample/model.3do ${PROJECT_SOURCE_DIR}/sample/model-shifted.3do
    ${TRIMSHIFT_SAMPLE_REPORT})

if(WIN32 OR EMSCRIPTEN)
    # Where no man reads the manual, a browser shows it. A release holds it
    # in every package.
    if(TRIMSHIFT_MANDOC)
        trimshift_paper(trimshift.html SETTINGS -DWHAT=html -DIN=${PROJECT_BINARY_DIR}/trimshift.1
                        -DMANDOC=${TRIMSHIFT_MANDOC} DEPENDS ${PROJECT_BINARY_DIR}/trimshift.1)
        set(TRIMSHIFT_MAN_HTML ${PROJECT_BINARY_DIR}/trimshift.html)
    elseif(TRIMSHIFT_REPRODUCIBLE)
        message(FATAL_ERROR "trimshift: the release's packages hold the manual as HTML, made by mandoc, "
                            "which was not found (Debian: apt-get install mandoc)")
    else()
        message(STATUS "trimshift: no trimshift.html, the manual as HTML (mandoc not found)")
    endif()
    foreach(paper ${TRIMSHIFT_README}:README.txt LICENSE:LICENSE.txt)
        string(REPLACE ":" ";" paper ${paper})
        list(GET paper 0 source)
        list(GET paper 1 target)
        trimshift_paper(${target} SETTINGS -DWHAT=crlf -DIN=${PROJECT_SOURCE_DIR}/${source}
                        DEPENDS ${PROJECT_SOURCE_DIR}/${source})
    endforeach()
endif()
