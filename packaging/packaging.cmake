# Install rules and the Debian package: the programs, their icons (hicolor theme), desktop
# entries, manual pages, systemd user units and the license. Included last from the top-level
# CMakeLists.txt, when every program target exists.
include(GNUInstallDirs)

set(_pkg ${PROJECT_SOURCE_DIR}/packaging)

foreach(_program QVRemoteServer QVRemoteClient qvslot)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Uncompressed, as a plain install usually leaves them; the Debian package compresses them.
install(FILES ${_pkg}/man/QVRemoteServer.1 ${_pkg}/man/QVRemoteClient.1 ${_pkg}/man/qvslot.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The license goes with every copy; the Debian package carries it as its copyright file.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/qvremote)

# The desktop entries and tray icons only make sense beside the tray programs, on Linux.
if(QVR_BUILD_GUI AND NOT WIN32)
  install(FILES ${_pkg}/desktop/qvremote-server.desktop ${_pkg}/desktop/qvremote-client.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # qvr_install_icon(<theme name> <svg> <png pattern with SIZE>): the programs' own 16-48
  # pixel pictures, the larger ones drawn from the same SVG into packaging/icons. After a
  # change of a picture, draw those again (Debian package librsvg2-bin), e.g.
  #   rsvg-convert -w 128 -h 128 server/icons/server.svg -o packaging/icons/server-128.png
  #   rsvg-convert -w 128 -h 128 client/icons/sender.svg -o packaging/icons/client-128.png
  function(qvr_install_icon name svg small_pattern)
    set(_hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    foreach(_size 16 24 32 48 64 128 256)
      if(_size GREATER 48)
        set(_png ${_pkg}/icons/${name}-${_size}.png)
      else()
        string(REPLACE SIZE ${_size} _png ${small_pattern})
      endif()
      install(FILES ${_png} DESTINATION ${_hicolor}/${_size}x${_size}/apps
              RENAME qvremote-${name}.png)
    endforeach()
    install(FILES ${svg} DESTINATION ${_hicolor}/scalable/apps RENAME qvremote-${name}.svg)
  endfunction()
  qvr_install_icon(server ${PROJECT_SOURCE_DIR}/server/icons/server.svg
                   ${PROJECT_SOURCE_DIR}/server/icons/server_SIZE.png)
  qvr_install_icon(client ${PROJECT_SOURCE_DIR}/client/icons/sender.svg
                   ${PROJECT_SOURCE_DIR}/client/icons/sender-SIZE.png)
endif()

# systemd user units for the headless programs. The program folder is filled in at install
# time, so that the package (prefix /usr) and a local install (/usr/local) both point at the
# installed programs. Each destination gets its own written copy, so that installs into
# different roots (a package build beside a plain install) do not overwrite each other's.
foreach(_unit qvremote-server qvremote-client)
  install(CODE "
    set(QVR_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    string(MD5 _qvr_dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(_qvr_written \"${CMAKE_BINARY_DIR}/packaging/${_unit}-\${_qvr_dest}\")
    configure_file(\"${_pkg}/systemd/${_unit}.service\" \"\${_qvr_written}/${_unit}.service\" @ONLY)
    file(INSTALL \"\${_qvr_written}/${_unit}.service\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/user\")
    file(REMOVE_RECURSE \"\${_qvr_written}\")
  ")
endforeach()

# The Debian package: cmake --build <build> --target package
# Its Maintainer field: the packager's "Name <address>", given with -DQVR_MAINTAINER=... or
# taken from DEBFULLNAME and DEBEMAIL (as Debian's own tools do) when the build is configured.
# The fallback names the authors at an address in the reserved domain .invalid, which says
# plainly that it reaches no one.
set(_maintainer "QVRemote authors <maintainers@qvremote.invalid>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(QVR_MAINTAINER "${_maintainer}" CACHE STRING
    "Maintainer field of the Debian package: Name <address>")
if(NOT QVR_MAINTAINER MATCHES "^[^<>@]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$")
  message(FATAL_ERROR "QVR_MAINTAINER must read \"Name <user@host.domain>\", not \"${QVR_MAINTAINER}\"")
endif()
if(QVR_MAINTAINER MATCHES "@qvremote\\.invalid>$")
  message(STATUS "Debian package maintainer: ${QVR_MAINTAINER} (a placeholder; set "
                 "-DQVR_MAINTAINER=\"Name <address>\" before publishing a package)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvremote)
set(CPACK_PACKAGE_VENDOR "QVRemote")
set(CPACK_PACKAGE_CONTACT "${QVR_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QVR_MAINTAINER}")
# Synopsis under 80 characters; the extended lines, with their leading blank, within 80.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "relay of Quelvane's event messages from one machine to another")
set(CPACK_PACKAGE_DESCRIPTION
    "Two small tray programs for the presentation program Quelvane.
QVRemoteClient takes the messages that Quelvane writes into its local slot
and sends them over TCP port 19150. QVRemoteServer receives them and writes
them into the local slot that Quelvane reads on the other machine. Both also
run headless, as systemd user services.
qvslot stands in for Quelvane in tests and scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Folders the install makes are 0755 whatever the packager's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Compressed manual pages, the copyright file and the changelog (see the script).
set(CPACK_PRE_BUILD_SCRIPTS ${_pkg}/debian/staging.cmake)
set(CPACK_QVR_DEBIAN_DIR ${_pkg}/debian)
set(CPACK_QVR_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_QVR_STRIP ${CMAKE_STRIP})
include(CPack)
