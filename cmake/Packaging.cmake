# The Debian package, made by CPack from the install rules: `cpack -G DEB` in a build directory.

set(QUENNA_MAINTAINER "Quenna developers <packaging@quenna-app.example>")

# Debian wants a copyright file and a changelog compressed at the highest level and without a
# time stamp (so that the package is the same however often it is built).
execute_process(COMMAND date -u -R -d "${QUENNA_RELEASE_DATE} 12:00:00"
    OUTPUT_VARIABLE QUENNA_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/packaging/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
    VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    DESTINATION share/doc/quenna)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenna)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quenna developers")
set(CPACK_PACKAGE_CONTACT "${QUENNA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video streaming client")
set(CPACK_PACKAGE_DESCRIPTION
    "Quenna browses the catalogs of a family of video servers, searches and\n"
    "filters them, and plays the episodes of a title in its embedded player.\n"
    "It finds its servers by itself, keeps the fastest node and switches to\n"
    "another when one fails. The user interface is in Chinese.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUENNA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries' links do not show: libmpv is opened with dlopen when the first player is
# made; the QML modules the views import, the platform plugins (X11 and Wayland) and the fonts
# the views draw with are loaded by name at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libmpv2, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qtquick-dialogs, qt6-qpa-plugins, qt6-wayland, fonts-noto-cjk, fonts-material-design-icons-iconfont")
include(CPack)
