# What `cmake --install` puts where: the tool, its manual and its papers.
# The manual carries the project's version; it is installed gzipped
# (without a name or time in the header) where gzip is at hand.
include(GNUInstallDirs)

find_program(TRIMSHIFT_GZIP gzip)
# Writes file.gz beside the file.
function(trimshift_gzip file)
    execute_process(COMMAND ${TRIMSHIFT_GZIP} -9nkf ${file} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "gzip of ${file} failed: ${rc}")
    endif()
endfunction()

# The manual's date is the commit's, as every time stamp of a release is
# (today's, in a source tree without git).
include(${CMAKE_CURRENT_LIST_DIR}/epoch.cmake)
trimshift_source_date_epoch(${PROJECT_SOURCE_DIR} epoch)
set(lent_epoch OFF)
if(epoch AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${epoch}) # string(TIMESTAMP) reads it; for these two calls
    set(lent_epoch ON)
endif()
string(TIMESTAMP TRIMSHIFT_MAN_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TRIMSHIFT_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(lent_epoch)
    unset(ENV{SOURCE_DATE_EPOCH})
endif()
# The examples in the manual are the files in doc/examples, as roff text.
function(trimshift_roff_example file variable)
    file(READ ${file} text)
    string(REPLACE "\r" "" text "${text}")
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    string(REGEX REPLACE "\n$" "" text "${text}")
    set(${variable} "${text}" PARENT_SCOPE)
endfunction()
trimshift_roff_example(doc/examples/shift-all.sh TRIMSHIFT_EXAMPLE_SH)
trimshift_roff_example(doc/examples/check.bat TRIMSHIFT_EXAMPLE_BAT)
set(TRIMSHIFT_MAN ${PROJECT_BINARY_DIR}/trimshift.1)
configure_file(doc/trimshift.1.in ${TRIMSHIFT_MAN} @ONLY)
if(TRIMSHIFT_GZIP)
    trimshift_gzip(${TRIMSHIFT_MAN})
    set(TRIMSHIFT_MAN ${TRIMSHIFT_MAN}.gz)
endif()

# Text files for Windows end their lines with CR LF.
function(trimshift_crlf source target)
    file(READ ${source} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${target} "${text}")
endfunction()

if(WIN32 OR EMSCRIPTEN)
    # A folder to unpack anywhere, its papers as .txt with CR LF.
    trimshift_crlf(${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/README.txt)
    trimshift_crlf(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt)
endif()

if(EMSCRIPTEN)
    # The page and the tool's script, to open from the folder as a file.
    list(TRANSFORM TRIMSHIFT_WEB_PAGE PREPEND ${PROJECT_BINARY_DIR}/web/ OUTPUT_VARIABLE page)
    install(FILES ${page} ${PROJECT_BINARY_DIR}/web/trimshift.js
                  ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
    return()
endif()

if(WIN32)
    # The exe and its papers side by side.
    install(TARGETS trimshift RUNTIME DESTINATION .)
    install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
    return()
endif()

install(TARGETS trimshift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TRIMSHIFT_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TRIMSHIFT_DEB)
    # Debian keeps the license in a copyright file of its own format, and a
    # changelog beside it.
    file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license)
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
    file(WRITE ${PROJECT_BINARY_DIR}/copyright ${copyright})
    # The changes are this version's in NEWS.md, its items as the
    # changelog's; its date is the commit's, as the manual's.
    file(READ ${PROJECT_SOURCE_DIR}/NEWS.md news)
    set(heading "\n## ${PROJECT_VERSION}\n\n")
    string(FIND "${news}" "${heading}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "NEWS.md has no section for ${PROJECT_VERSION}")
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
    configure_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
    trimshift_gzip(${PROJECT_BINARY_DIR}/changelog)
    install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz README.md
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
    install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
