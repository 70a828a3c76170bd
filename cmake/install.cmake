# What `cmake --install` puts where: the tool, its manual and its papers
# (made by cmake/papers.cmake, and for a .deb by cmake/debian.cmake).
include(GNUInstallDirs)

if(EMSCRIPTEN)
    # The page and the tool's script, to open from the folder as a file.
    install(FILES ${TRIMSHIFT_WEB_PAGE} ${TRIMSHIFT_MAN_HTML} ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
            DESTINATION .)
    install(FILES ${TRIMSHIFT_SAMPLE} DESTINATION sample)
    return()
endif()

if(WIN32)
    # The exe and its papers side by side.
    install(TARGETS trimshift RUNTIME DESTINATION .)
    install(FILES ${TRIMSHIFT_MAN_HTML} ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
            DESTINATION .)
    install(FILES ${TRIMSHIFT_SAMPLE} DESTINATION sample)
    return()
endif()

install(TARGETS trimshift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TRIMSHIFT_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TRIMSHIFT_README} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.md)
install(FILES ${TRIMSHIFT_SAMPLE} DESTINATION ${CMAKE_INSTALL_DOCDIR}/sample)
if(TRIMSHIFT_DEB)
    # Debian keeps the license in its copyright file, beside the changelog.
    install(FILES ${TRIMSHIFT_DEB_PAPERS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
