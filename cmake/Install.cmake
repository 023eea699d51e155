# Installing the program (the Debian package is made from debian/ with
# debhelper, which runs this install too).
#
#   cmake --install <build> [--prefix <dir>]   installs into <dir>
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

    # The manual page goes in gzip'ed with -9n (no name or time stamp), so
    # the same sources give the same package.
    find_program(FILMBASE_GZIP gzip)
    if(NOT FILMBASE_GZIP)
        message(FATAL_ERROR "gzip is needed for the manual page")
    endif()
    set(_filmbase_gz ${CMAKE_CURRENT_BINARY_DIR}/gz)
    add_custom_command(
        OUTPUT ${_filmbase_gz}/filmbase.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_filmbase_gz}
        COMMAND ${CMAKE_COMMAND} -E copy ${_filmbase_packaging}/filmbase.1 ${_filmbase_gz}/filmbase.1
        COMMAND ${FILMBASE_GZIP} -9nf ${_filmbase_gz}/filmbase.1
        DEPENDS ${_filmbase_packaging}/filmbase.1
        VERBATIM)
    add_custom_target(filmbase_docs ALL DEPENDS ${_filmbase_gz}/filmbase.1.gz)
    install(FILES ${_filmbase_gz}/filmbase.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(FILMBASE_INSTALL_LICENSE)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/../LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
