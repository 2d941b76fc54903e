# Installation layout and the Debian package (cpack -G DEB). The package installs under /usr:
# the two programs, the desktop entry, icons, AppStream metadata, the manual pages and a systemd
# user socket unit that starts the bundled correction service on first use.
include(GNUInstallDirs)

install(TARGETS tavro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tavro-correction-service)
  install(TARGETS tavro-correction-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The service finds its word, frequency, term and pair lists here, beside its installed program.
  install(FILES ${TAVRO_SERVICE_DATA_DIR}/da.words.gz ${TAVRO_SERVICE_DATA_DIR}/da.freq.gz
                ${TAVRO_SERVICE_DATA_DIR}/en.words.gz ${TAVRO_SERVICE_DATA_DIR}/en.freq.gz
                ${TAVRO_SERVICE_DATA_DIR}/da.terms.gz ${TAVRO_SERVICE_DATA_DIR}/en.terms.gz
                ${TAVRO_SERVICE_DATA_DIR}/da.bigrams.gz ${TAVRO_SERVICE_DATA_DIR}/en.bigrams.gz
                ${TAVRO_SERVICE_DATA_DIR}/da.grammar.gz ${TAVRO_SERVICE_DATA_DIR}/da.compounds.gz
                ${TAVRO_SERVICE_DATA_DIR}/da.rules
                ${TAVRO_SERVICE_DATA_DIR}/en.rules
                ${TAVRO_SERVICE_DATA_DIR}/da.ranking ${TAVRO_SERVICE_DATA_DIR}/en.ranking
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tavro/correction-data)
  # The exact dictionaries the word lists were made from, so that the answers do not depend on
  # the version the machine has installed.
  install(DIRECTORY ${TAVRO_SERVICE_DATA_DIR}/hunspell
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tavro/correction-data)
endif()

set(pkg ${PROJECT_SOURCE_DIR}/packaging)
# The app id names the desktop entry, the AppStream component and the icon: portals and
# notifications find the program's name and icon through it, so a package is built for the one
# id these files carry (tests/packaging/check_package.sh checks that they agree).
if(NOT TAVRO_APP_ID STREQUAL "dk.tavro.helper")
  message(WARNING "The desktop entry, AppStream data and icons are named dk.tavro.helper, "
                  "but TAVRO_APP_ID is ${TAVRO_APP_ID}: portals will not find them.")
endif()
install(FILES ${pkg}/dk.tavro.helper.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pkg}/dk.tavro.helper.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pkg}/tavro-correction-service.service ${pkg}/tavro-correction-service.socket
        DESTINATION lib/systemd/user)
install(FILES ${pkg}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian wants compressed manual pages and changelog, gzip -n so that builds are reproducible.
set(compressed ${CMAKE_BINARY_DIR}/packaging)
foreach(doc tavro.1 tavro-correction-service.1 changelog)
  add_custom_command(OUTPUT ${compressed}/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed}
    COMMAND gzip -9nc ${pkg}/${doc} > ${compressed}/${doc}.gz
    DEPENDS ${pkg}/${doc}
    VERBATIM)
  list(APPEND compressed_docs ${compressed}/${doc}.gz)
endforeach()
add_custom_target(packaging_docs ALL DEPENDS ${compressed_docs})
install(FILES ${compressed}/tavro.1.gz ${compressed}/tavro-correction-service.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${compressed}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tavro <support@tavro.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "spelling help wherever you write")
set(CPACK_PACKAGE_DESCRIPTION
    "Tavro lives in the tray. Select text in any application and press\n\
Ctrl+Shift+R: the selection is copied, corrected in Danish or English by\n\
the bundled correction service, and pasted back in place.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAVRO_WEBSITE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them; the page is drawn in Inter.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-inter")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg}/postinst ${pkg}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
