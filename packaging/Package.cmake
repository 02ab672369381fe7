# cpack -G DEB in the build folder: veldmark_VERSION_ARCH.deb, installed under /usr, its Depends
# worked out from the binaries by dpkg-shlibdeps, with what no binary links: Qt's platform
# plugins and Japanese texts, and the Japanese font the window's texts need.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldmark)
set(CPACK_PACKAGE_VENDOR "Veldmark")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "bench tool that writes KRV boards' NOR and SPI flash, keeping their identity")
set(CPACK_PACKAGE_DESCRIPTION
    "Veldmark puts the Linux software set of a KRV target board into its 64 MiB NOR flash and its
SPI flash, keeps the board's identity record (serial number, MAC address) safe across every
job, and restores the vendor SDK on request. It has a window (veldmark) and a companion
command for scripts (veldmark-cli) on one engine, and ships a simulated board access library
and its bench tool (tq5bench) for trying it without hardware.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Veldmark developers <veldmark@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The private library folder holds the simulated board access library the programs load.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/${VELDMARK_LIBRARY_DIR}")
if(VELDMARK_BUILD_GUI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-ipafont-gothic")
endif()
# The PostgreSQL client is loaded only when a line's server is named as the store: a station on
# its own SQLite file runs without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpq5")
# The package's own documents, as every Debian package has them.
set(VELDMARK_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/veldmark")
install(FILES packaging/copyright DESTINATION "${VELDMARK_DOC_DIR}")
set(changelog "${CMAKE_BINARY_DIR}/changelog.gz")
add_custom_command(OUTPUT "${changelog}"
    COMMAND gzip -9n -c "${CMAKE_SOURCE_DIR}/packaging/changelog" > "${changelog}"
    DEPENDS "${CMAKE_SOURCE_DIR}/packaging/changelog"
    COMMENT "changelog.gz")
add_custom_target(veldmark-changelog ALL DEPENDS "${changelog}")
install(FILES "${changelog}" DESTINATION "${VELDMARK_DOC_DIR}")
include(CPack)
