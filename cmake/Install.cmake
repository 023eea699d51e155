# Installing the program and making a Debian package of it.
#
#   cmake --install <build> [--prefix <dir>]   installs into <dir>
#   cpack -G DEB (in <build>)                   makes filmbase_<version>_<arch>.deb
#
# On Linux the desktop entry, the icons, the AppStream metainfo, the manual
# page and the licence are installed beside the executable, all under one
# application id.

include(GNUInstallDirs)

set(FILMBASE_APP_ID io.github.filmbase.Filmbase)
set(_filmbase_packaging ${CMAKE_CURRENT_LIST_DIR}/../packaging)

install(TARGETS filmbase
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        BUNDLE DESTINATION .)
# A plain strip keeps the compiler's .comment and .note sections, which
# Debian strips too (as dh_strip does).
if(CMAKE_STRIP AND NOT APPLE AND NOT WIN32)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:filmbase>\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
endif()

if(UNIX AND NOT APPLE)
    install(FILES ${_filmbase_packaging}/${FILMBASE_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${_filmbase_packaging}/${FILMBASE_APP_ID}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(size IN LISTS FILMBASE_ICON_SIZES)
        install(FILES ${_filmbase_packaging}/icons/${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME ${FILMBASE_APP_ID}.png)
    endforeach()
    install(FILES ${_filmbase_packaging}/${FILMBASE_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    # The list files' type, so that a file manager opens *.fff with the
    # program (the desktop entry's MimeType) rather than a text editor.
    install(FILES ${_filmbase_packaging}/${FILMBASE_APP_ID}.mime.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
            RENAME ${FILMBASE_APP_ID}.xml)

    # The manual page and the change log go in gzip'ed with -9n (no name or
    # time stamp), so the same sources give the same package.
    find_program(FILMBASE_GZIP gzip)
    if(NOT FILMBASE_GZIP)
        message(FATAL_ERROR "gzip is needed for the manual page and the change log")
    endif()
    set(_filmbase_gz ${CMAKE_CURRENT_BINARY_DIR}/gz)
    add_custom_command(
        OUTPUT ${_filmbase_gz}/filmbase.1.gz ${_filmbase_gz}/changelog.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_filmbase_gz}
        COMMAND ${CMAKE_COMMAND} -E copy ${_filmbase_packaging}/filmbase.1 ${_filmbase_gz}/filmbase.1
        COMMAND ${CMAKE_COMMAND} -E copy ${_filmbase_packaging}/changelog ${_filmbase_gz}/changelog
        COMMAND ${FILMBASE_GZIP} -9nf ${_filmbase_gz}/filmbase.1 ${_filmbase_gz}/changelog
        DEPENDS ${_filmbase_packaging}/filmbase.1 ${_filmbase_packaging}/changelog
        VERBATIM)
    add_custom_target(filmbase_docs ALL
        DEPENDS ${_filmbase_gz}/filmbase.1.gz ${_filmbase_gz}/changelog.gz)
    install(FILES ${_filmbase_gz}/filmbase.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${_filmbase_gz}/changelog.gz ${_filmbase_packaging}/copyright
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/../LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The Debian package.
#
# dpkg-shlibdeps works out the Qt and C++ library packages from the
# executable. What it cannot see are the things Qt loads at run time: the
# X11 platform plugin (libqxcb.so) and a font with Cyrillic letters for
# the Russian texts. The plugin's package is looked up with dpkg from the
# plugin file Qt's CMake files name. On Debian 12 that is libqt6gui6, the
# package of the Qt GUI library itself, which dpkg-shlibdeps already
# lists with its version; it is then not listed a second time.
find_program(FILMBASE_DPKG_QUERY dpkg-query)
function(_filmbase_deb_owner target out)
    set(owner "")
    if(TARGET ${target} AND FILMBASE_DPKG_QUERY)
        get_target_property(file ${target} LOCATION)
        if(file)
            execute_process(
                COMMAND ${FILMBASE_DPKG_QUERY} -S ${file}
                OUTPUT_VARIABLE line
                RESULT_VARIABLE rc
                ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
            # "libqt6gui6:amd64: /usr/lib/.../libqxcb.so"
            if(rc EQUAL 0 AND line MATCHES "^([a-z0-9][a-z0-9+.-]*)(:[a-z0-9-]+)?: ")
                set(owner ${CMAKE_MATCH_1})
            endif()
        endif()
    endif()
    set(${out} ${owner} PARENT_SCOPE)
endfunction()
_filmbase_deb_owner(Qt6::QXcbIntegrationPlugin _filmbase_xcb_package)
if(NOT _filmbase_xcb_package)
    set(_filmbase_xcb_package libqt6gui6)
endif()
set(FILMBASE_DEB_XCB_PACKAGE ${_filmbase_xcb_package} CACHE STRING
    "Debian package that holds Qt's xcb platform plugin")
_filmbase_deb_owner(Qt6::Gui _filmbase_gui_package)
if(FILMBASE_DEB_XCB_PACKAGE STREQUAL _filmbase_gui_package)
    set(_filmbase_deb_depends "fonts-dejavu-core")
else()
    set(_filmbase_deb_depends "${FILMBASE_DEB_XCB_PACKAGE}, fonts-dejavu-core")
endif()
set(FILMBASE_DEB_MAINTAINER "Filmbase maintainers <filmbase@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME filmbase)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Filmbase")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep a list of films in a file")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop program for a list of films (\"База фильмов\").
Create a list, open one to look at or to edit, type the films into a table
of title, genre, year, running time, director and rating, add rows, save,
and delete list files. Lists are .fff files: Windows-1251 text, six lines
per film.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME filmbase)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FILMBASE_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${_filmbase_deb_depends})
# Qt's own translations, for the Russian buttons and labels of the file
# dialogs and message boxes; without them those texts stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
