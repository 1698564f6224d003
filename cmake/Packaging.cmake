# What `cmake --install` lays out and what `cpack` packs into a Debian package:
#   bin/tizanova, bin/tizanova-codigos          the program and its access-codes tool
#   bin/tizanova-admin                          the administrative operations (admission, backups)
#   share/tizanova/reports/                     the report templates (found from bin/../share)
#   share/applications/tizanova.desktop         the desktop menu entry, with its icons
#   share/doc/tizanova/admin.md                 the guide for the schools' IT staff
# The reference tables are compiled into the program.

install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/tizanova.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/tizanova.svg
    DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 48 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/tizanova-${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tizanova.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/admin.md DESTINATION share/doc/tizanova)

# `cmake --install` and `cpack` take what was built (build first, as the documented steps do);
# otherwise cpack walks every target of the tree again before packing.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(TIZANOVA_MAINTAINER "Tizanova <tizanova@localhost>" CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tizanova)
set(CPACK_PACKAGE_VENDOR Tizanova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TIZANOVA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Evaluación del centro: calificaciones, faltas, boletines e informes")
set(CPACK_PACKAGE_DESCRIPTION
    "Programa con el que el profesorado y la dirección de un centro de infantil, primaria y secundaria \
llevan la evaluación: calificaciones, observaciones, faltas, competencias, boletines e informes, con los \
datos del centro traídos del servidor SFTP de la administración.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# The libraries come from dpkg-shlibdeps; the plugins Qt loads at run time (the SQLite driver, the
# X11 platform) and a font it draws with are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, fonts-dejavu-core")
include(CPack)
