# The Windows setup, built with NSIS (Debian: package nsis; Windows: makensis.exe from
# nsis.sourceforge.io): cmake --build <build> --target installer writes
# QVRemote-<version>-setup.exe into the build folder, with the project's version.
# Without makensis the target is missing and the build goes on.
if(NOT TARGET QVRemoteServer OR NOT TARGET QVRemoteClient)
  return()
endif()

set(_program_files_x86 "ProgramFiles(x86)")
find_program(QVR_MAKENSIS NAMES makensis PATHS "$ENV{${_program_files_x86}}/NSIS" "$ENV{ProgramFiles}/NSIS"
             NO_CMAKE_FIND_ROOT_PATH)
if(NOT QVR_MAKENSIS)
  message(STATUS "makensis not found: no target \"installer\" (Debian: apt-get install nsis)")
  return()
endif()

set(QVR_SETUP ${CMAKE_BINARY_DIR}/QVRemote-${PROJECT_VERSION}-setup.exe)
set(_nsi ${CMAKE_CURRENT_LIST_DIR}/qvremote.nsi)
add_custom_command(
  OUTPUT ${QVR_SETUP}
  COMMAND ${QVR_MAKENSIS} -INPUTCHARSET UTF8 -V2 -DVERSION=${PROJECT_VERSION}
          -DBIN_DIR=$<TARGET_FILE_DIR:QVRemoteServer> -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DOUT_FILE=${QVR_SETUP} ${_nsi}
  DEPENDS QVRemoteServer QVRemoteClient ${_nsi} ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/server/icons/server_win.ico
  COMMENT "Writing QVRemote-${PROJECT_VERSION}-setup.exe (NSIS)"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${QVR_SETUP})
