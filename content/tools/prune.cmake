# Removes every file of the bundle that MANIFEST does not list (one path a line,
# relative to the bundle), so a sound or level deleted from the sources does not
# linger in the next pack. Fails when a listed file is missing.
#   cmake -DBUNDLE=<bundle folder> -DMANIFEST=<file> -P prune.cmake
foreach(var BUNDLE MANIFEST)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "prune.cmake: -D${var}=... is required")
  endif()
endforeach()
file(STRINGS "${MANIFEST}" wanted)
file(GLOB_RECURSE present RELATIVE "${BUNDLE}" "${BUNDLE}/*")
foreach(path IN LISTS present)
  list(FIND wanted "${path}" index)
  if(index EQUAL -1)
    message(STATUS "Removing ${path}: no longer part of the episode")
    file(REMOVE "${BUNDLE}/${path}")
  endif()
endforeach()
foreach(path IN LISTS wanted)
  if(NOT EXISTS "${BUNDLE}/${path}")
    message(FATAL_ERROR "prune.cmake: the bundle lacks ${path}")
  endif()
endforeach()
