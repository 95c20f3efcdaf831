# The Debian package (cpack -G DEB, run by scripts/package): the same files as
# `cmake --install` under /usr, plus what a Debian archive expects beside them
# (AppStream metadata, the copyright notice, a changelog). Binaries are stripped.
include(GNUInstallDirs)

set(TOLVANE_APPSTREAM_ID org.example.tolvane)
configure_file(${PROJECT_SOURCE_DIR}/packaging/tolvane.metainfo.xml
               ${CMAKE_BINARY_DIR}/packaging/${TOLVANE_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${TOLVANE_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants the changelog and the manual page compressed reproducibly (gzip -9n).
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                   COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/packaging/changelog
                   DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
configure_file(${PROJECT_SOURCE_DIR}/packaging/tolvane.1 ${CMAKE_BINARY_DIR}/packaging/tolvane.1 @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/tolvane.1.gz
                   COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/packaging/tolvane.1
                   DEPENDS ${CMAKE_BINARY_DIR}/packaging/tolvane.1)
add_custom_target(tolvane_package_docs ALL
                  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_BINARY_DIR}/packaging/tolvane.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tolvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tolvane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR "The Tolvane project")
set(CPACK_PACKAGE_CONTACT "The Tolvane project <support@tolvane.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "restart the Wi-Fi and reconnect a chosen network")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tolvane turns the Wi-Fi radio off and on again through NetworkManager and\n"
    "reconnects the network picked from the list of networks in reach, with the\n"
    "password remembered for it. Every step is written to a log, and saved\n"
    "passwords are kept enciphered.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tolvane.example.org/")
# Library dependencies come from what the binaries link (dpkg-shlibdeps); the
# private libCryptoReg.so is found beside them. NetworkManager does the actual work
# and the window's Japanese texts need a CJK font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "network-manager, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
