# What `cmake --install` lays out and what `cpack` packs into a Debian package:
#   bin/tizanova, bin/tizanova-codigos          the program and its access-codes tool
#   bin/tizanova-admin                          the administrative operations (admission, backups)
#   share/tizanova/reports/                     the report templates (found from bin/../share)
#   share/applications/tizanova.desktop         the desktop menu entry, with its icons
#   share/doc/tizanova/admin.md                 the guide for the schools' IT staff
#   share/doc/tizanova/guia-docente.md          the one-page guide for teachers
#   share/doc/tizanova/copyright                the licence
#   /etc/tizanova/Tizanova.conf                 the settings example (0600) the administrator fills in,
#                                               in /etc/tizanova (0755); under a prefix other than
#                                               /usr and /usr/local, <prefix>/etc/tizanova
# The reference tables are compiled into the program.

install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/tizanova.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/tizanova.svg
    DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 48 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/tizanova-${size}.png
        DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tizanova.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/admin.md ${PROJECT_SOURCE_DIR}/docs/guia-docente.md
    ${PROJECT_SOURCE_DIR}/resources/debian/copyright DESTINATION share/doc/tizanova)

# The settings example. An administrator's filled-in file is never replaced: the package marks it
# as a configuration file (dpkg keeps the administrator's version on upgrades, and on removal
# until a purge), and `cmake --install` leaves an existing one alone.
install(CODE "set(TIZANOVA_SETTINGS_EXAMPLE \"${PROJECT_SOURCE_DIR}/resources/etc/Tizanova.conf\")")
install(CODE [[
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
        set(etc /etc/tizanova)
    else()
        set(etc "${CMAKE_INSTALL_PREFIX}/etc/tizanova")
    endif()
    if(NOT IS_DIRECTORY "$ENV{DESTDIR}${etc}")
        file(MAKE_DIRECTORY "$ENV{DESTDIR}${etc}")
        file(CHMOD "$ENV{DESTDIR}${etc}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
            GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
    if(EXISTS "$ENV{DESTDIR}${etc}/Tizanova.conf")
        message(STATUS "Se conserva: $ENV{DESTDIR}${etc}/Tizanova.conf")
    else()
        file(INSTALL DESTINATION "${etc}" TYPE FILE FILES "${TIZANOVA_SETTINGS_EXAMPLE}"
            PERMISSIONS OWNER_READ OWNER_WRITE)
    endif()
]])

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
# The libraries come from dpkg-shlibdeps; what Qt loads at run time is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plugins Qt loads at run time, a font it draws with and the Spanish texts of Qt's own dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, fonts-dejavu-core, qt6-translations-l10n")
# The settings example is the administrator's once filled in.
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/conffiles ${PROJECT_BINARY_DIR}/debian/conffiles COPYONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
include(CPack)
