# The Debian package: what `cmake --install` puts in place, under /usr, plus
# the copyright and changelog files that Debian asks of every package. Build
# it with scripts/package, or with cpack in any configured build folder.
include(GNUInstallDirs)

set(quillfern_package_maintainer "Quillfern Developer <dev@quillfern.invalid>")
set(quillfern_package_release 1)
set(quillfern_package_version "${PROJECT_VERSION}-${quillfern_package_release}")

# The changelog entry carries the release day, not the build's, so that two
# builds of one version give the same file.
execute_process(COMMAND date -u -R -d "${QUILLFERN_RELEASE_DATE}"
  OUTPUT_VARIABLE quillfern_release_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(quillfern_package_doc ${CMAKE_BINARY_DIR}/package-doc)
configure_file(${PROJECT_SOURCE_DIR}/resources/package/changelog.in ${quillfern_package_doc}/changelog.Debian @ONLY)
execute_process(COMMAND ${QUILLFERN_GZIP} -9nkf ${quillfern_package_doc}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)

# Only the package gets these: an install from source has no Debian changelog.
install(FILES ${PROJECT_SOURCE_DIR}/resources/package/copyright ${quillfern_package_doc}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME} COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillfern)
set(CPACK_PACKAGE_VENDOR "The Quillfern developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${quillfern_package_release})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${quillfern_package_maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/resources/package/postinst)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "phone remote control for the desktop
Quillfern lets a phone on the same network drive this computer: pointer,
keyboard, shortcuts, media keys, volume and brightness. It lives in the
system tray, announces itself over DNS-SD, and lets a phone in only after
the user at the desktop allows it. Any phone browser can join through the
web remote served on the same encrypted port.

The package also holds quillfern-remote, a command-line client that speaks
the same protocol, for scripts and tests.")

# dpkg-shlibdeps finds the libraries the programs link against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# It cannot see the QML modules that the panel imports at run time, nor the
# ones those import in turn.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtquick, qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, \
qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript")
# Phones find the desktop through the desktop's own avahi-daemon; without it
# they can still join by address or through the pairing code.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS avahi-daemon)

include(CPack)
