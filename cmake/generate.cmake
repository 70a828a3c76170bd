# Writes one generated paper, at build time, so that it follows its
# sources whenever they change (cmake/papers.cmake and cmake/debian.cmake
# run it):
#
#   cmake -DWHAT=manual -DIN=doc/trimshift.1.in -DEXAMPLES=doc/examples -DREPORT=sample/model-shifted.txt
#         -DSOURCE=... -DVERSION=... -DOUT=...
#   cmake -DWHAT=crlf -DIN=README.md -DOUT=README.txt
#   cmake -DWHAT=html -DIN=trimshift.1 -DMANDOC=mandoc -DOUT=trimshift.html
#   cmake -DWHAT=changelog -DIN=packaging/changelog.in -DNEWS=NEWS.md -DSOURCE=... -DVERSION=...
#         -DMAINTAINER=... -DOUT=...
#   cmake -DWHAT=copyright -DIN=LICENSE -DOUT=...
#
# with -DGZIP=gzip, OUT.gz as well (without a name or time in its header).
# Dates are the commit's, as every time stamp of a release is (today's, in
# a source tree without git).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/epoch.cmake)

# The commit's time, formatted.
function(commit_time format out)
    trimshift_source_date_epoch(${SOURCE} epoch)
    if(epoch)
        set(ENV{SOURCE_DATE_EPOCH} ${epoch}) # string(TIMESTAMP) reads it
    endif()
    string(TIMESTAMP time "${format}" UTC)
    set(${out} "${time}" PARENT_SCOPE)
endfunction()

# A file of doc/examples as roff text for the manual.
function(roff_example file out)
    file(READ ${file} text)
    string(REPLACE "\r" "" text "${text}")
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    string(REGEX REPLACE "\n$" "" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(WHAT STREQUAL "manual")
    commit_time("%Y-%m-%d" TRIMSHIFT_MAN_DATE)
    set(PROJECT_VERSION ${VERSION})
    roff_example(${EXAMPLES}/shift-all.sh TRIMSHIFT_EXAMPLE_SH)
    roff_example(${EXAMPLES}/check.bat TRIMSHIFT_EXAMPLE_BAT)
    # The sample's report as the tool prints it: its first lines and its last.
    file(STRINGS ${REPORT} lines)
    list(LENGTH lines count)
    math(EXPR last "${count} - 1")
    list(GET lines 0 1 2 ${last} shown)
    list(INSERT shown 3 "...")
    list(JOIN shown "\n" report)
    file(WRITE ${OUT}.report "${report}\n")
    roff_example(${OUT}.report TRIMSHIFT_SAMPLE_REPORT)
    file(REMOVE ${OUT}.report)
    configure_file(${IN} ${OUT} @ONLY)
elseif(WHAT STREQUAL "crlf")
    # Text for Windows: its lines end with CR LF.
    file(READ ${IN} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${OUT} "${text}")
elseif(WHAT STREQUAL "html")
    # The manual as a page any browser shows, for the packages unpacked
    # where no man reads one (Windows, the browser's folder).
    execute_process(COMMAND ${MANDOC} -Thtml ${IN} OUTPUT_FILE ${OUT}.part COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME ${OUT}.part ${OUT})
elseif(WHAT STREQUAL "changelog")
    # This version's changes in NEWS.md, its items as the changelog's.
    commit_time("%a, %d %b %Y %H:%M:%S +0000" TRIMSHIFT_CHANGELOG_DATE)
    file(READ ${NEWS} news)
    set(heading "\n## ${VERSION}\n\n")
    string(FIND "${news}" "${heading}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "NEWS.md has no section for ${VERSION}")
    endif()
    string(LENGTH "${heading}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${news}" ${at} -1 changes)
    string(FIND "${changes}" "\n## " end)
    string(SUBSTRING "${changes}" 0 ${end} changes) # -1, the end of the file, takes the rest
    string(STRIP "${changes}" changes)
    string(REGEX REPLACE "(^|\n)- " "\\1  * " changes "${changes}")
    string(REGEX REPLACE "\n  ([^ *])" "\n    \\1" changes "${changes}")
    set(TRIMSHIFT_CHANGES "${changes}\n")
    set(PROJECT_VERSION ${VERSION})
    set(TRIMSHIFT_MAINTAINER ${MAINTAINER})
    configure_file(${IN} ${OUT} @ONLY)
elseif(WHAT STREQUAL "copyright")
    # Debian keeps the license in a copyright file of its own format.
    file(STRINGS ${IN} license)
    set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
                  "Upstream-Name: trimshift\n\n"
                  "Files: *\nCopyright: 2026 the Trimshift authors\nLicense: Expat\n")
    foreach(line IN LISTS license)
        if(line STREQUAL "")
            string(APPEND copyright " .\n")
        else()
            string(APPEND copyright " ${line}\n")
        endif()
    endforeach()
    file(WRITE ${OUT} ${copyright})
else()
    message(FATAL_ERROR "generate.cmake: WHAT is manual, crlf, html, changelog or copyright")
endif()

if(GZIP)
    execute_process(COMMAND ${GZIP} -9nkf ${OUT} COMMAND_ERROR_IS_FATAL ANY)
endif()
