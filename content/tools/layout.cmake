# Copies the episode's level maps, playlists and level list into the bundle
# under the names the game reads, then touches STAMP.
#   cmake -DCONTENT=<content folder> -DBUNDLE=<bundle folder> -DSTAMP=<file> -P layout.cmake
foreach(var CONTENT BUNDLE STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "layout.cmake: -D${var}=... is required")
  endif()
endforeach()

function(copy_if_different from to)
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${from}" "${to}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "layout.cmake: could not copy ${from} to ${to}")
  endif()
endfunction()

file(MAKE_DIRECTORY "${BUNDLE}/levels/vesperhollow2" "${BUNDLE}/meta/AURPlayListModel")
file(GLOB levels "${CONTENT}/levels/*.json")
foreach(file IN LISTS levels)
  get_filename_component(name "${file}" NAME)
  copy_if_different("${file}" "${BUNDLE}/levels/vesperhollow2/${name}")
endforeach()
# A playlist is found by its stem followed by ".AURPlayListModel", anything, and ".sexp".
file(GLOB playlists "${CONTENT}/playlists/*.sexp")
foreach(file IN LISTS playlists)
  get_filename_component(stem "${file}" NAME_WE)
  copy_if_different("${file}" "${BUNDLE}/meta/AURPlayListModel/${stem}.AURPlayListModel#0.sexp")
endforeach()
copy_if_different("${CONTENT}/vesperhollow2_hubList.plist" "${BUNDLE}/levels/vesperhollow2_hubList.plist")
file(TOUCH "${STAMP}")
