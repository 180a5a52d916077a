# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the installed tree of the Debian package, before
# it is packed: what Debian asks of a package beyond a plain install. Manual pages are
# compressed (gzip -9n: no name, no time stamp, so the same input gives the same bytes), the
# license becomes the machine-readable copyright file, and the changelog goes in compressed.
#
# Comes with: CPACK_TEMPORARY_INSTALL_DIRECTORY (set by CPack), CPACK_PACKAGING_INSTALL_PREFIX,
# CPACK_PACKAGE_NAME, CPACK_PACKAGE_VERSION, CPACK_QVR_DEBIAN_DIR (packaging/debian) and
# CPACK_QVR_LICENSE (the LICENSE file), CPACK_QVR_STRIP (the strip program).
cmake_minimum_required(VERSION 3.25)

set(_root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${_root}/bin")
  message(FATAL_ERROR "Debian staging: no installed tree at ${_root}")
endif()
set(_doc "${_root}/share/doc/${CPACK_PACKAGE_NAME}")
find_program(_gzip gzip REQUIRED)

# gzip_in_place(<file>): <file> becomes <file>.gz, read-only for all but its owner.
function(gzip_in_place file)
  execute_process(COMMAND "${_gzip}" -9nf "${file}" RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "Debian staging: gzip ${file} failed (${_status})")
  endif()
  file(CHMOD "${file}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# The programs are stripped already (CPACK_STRIP_FILES); the compiler's notes go too, as
# Debian's own packaging does.
file(GLOB _programs "${_root}/bin/*")
foreach(_program IN LISTS _programs)
  execute_process(COMMAND "${CPACK_QVR_STRIP}" --remove-section=.comment --remove-section=.note
                          "${_program}" RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "Debian staging: strip ${_program} failed (${_status})")
  endif()
endforeach()

file(GLOB _pages "${_root}/share/man/man*/*.[0-9]")
if(NOT _pages)
  message(FATAL_ERROR "Debian staging: no manual pages below ${_root}/share/man")
endif()
foreach(_page IN LISTS _pages)
  gzip_in_place("${_page}")
endforeach()

# The copyright file: the header in copyright.in, then the license text as the body of its
# "License: Expat" field (each line indented by one blank, an empty line written as ".").
file(READ "${CPACK_QVR_LICENSE}" _license)
string(FIND "${_license}" "Permission is hereby granted" _start)
if(_start LESS 0)
  message(FATAL_ERROR "Debian staging: ${CPACK_QVR_LICENSE} is not the MIT license text")
endif()
string(SUBSTRING "${_license}" ${_start} -1 _license)
string(STRIP "${_license}" _license)
string(REGEX REPLACE "\n\n" "\n.\n" _license "${_license}")
string(REGEX REPLACE "\n" "\n " _license "${_license}")
file(READ "${CPACK_QVR_DEBIAN_DIR}/copyright.in" _copyright)
file(REMOVE_RECURSE "${_doc}")  # a plain install's LICENSE: its text is in the copyright file
file(WRITE "${_doc}/copyright" "${_copyright} ${_license}\n")

# A native package (the version has no Debian revision) names its changelog changelog.gz.
# Its newest entry must be this version, so that a new version cannot go out without one.
file(STRINGS "${CPACK_QVR_DEBIAN_DIR}/changelog" _top LIMIT_COUNT 1)
set(_expected "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) ")
string(FIND "${_top}" "${_expected}" _at)
if(NOT _at EQUAL 0)
  message(FATAL_ERROR "Debian staging: the newest entry of packaging/debian/changelog is "
                      "\"${_top}\", not version ${CPACK_PACKAGE_VERSION}: add an entry")
endif()
file(COPY_FILE "${CPACK_QVR_DEBIAN_DIR}/changelog" "${_doc}/changelog")
gzip_in_place("${_doc}/changelog")

file(CHMOD "${_doc}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                 WORLD_READ WORLD_EXECUTE)
file(CHMOD "${_doc}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
