# The rules that turn narration and recipe files into sounds, one build rule
# per sound. Included by content/CMakeLists.txt (and by a test that builds a
# tiny episode). Before calling vh2_sound_rules, set:
#   VH2_MAKE_SOUND   the make-sound script
#   VH2_LINES_DIR    where each sound's own source file is written
#   VH2_WAV_DIR      where make-sound writes each sound's WAV file
#   VH2_BUNDLE_DIR   the bundle the encoded sounds go to
# and read the speakers with vh2_read_voices. vh2_sound_rules appends to
# episode_wavs (the WAV files), encode_list ("WAV<tab>bundle file" lines for
# encode-sounds) and episode_manifest (bundle paths) in the caller's scope.

# Text read with file(READ) becomes a CMake list when split at line ends; these
# characters would split or group it wrongly, so they travel as placeholders.
macro(vh2_protect var)
  string(REPLACE ";" "<vh2:semicolon>" ${var} "${${var}}")
  string(REPLACE "[" "<vh2:open>" ${var} "${${var}}")
  string(REPLACE "]" "<vh2:close>" ${var} "${${var}}")
endmacro()
macro(vh2_restore var)
  string(REPLACE "<vh2:semicolon>" ";" ${var} "${${var}}")
  string(REPLACE "<vh2:open>" "[" ${var} "${${var}}")
  string(REPLACE "<vh2:close>" "]" ${var} "${${var}}")
endmacro()

# Writes a file only when its content differs, so its time stamp moves only
# when something in it changed.
function(vh2_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

# Reads the speakers, "name: espeak-ng arguments" a line, into vh2_voice_<name>.
macro(vh2_read_voices file)
  set(vh2_voices_file "${file}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(STRINGS "${file}" _vh2_voice_lines)
  foreach(_line IN LISTS _vh2_voice_lines)
    if(_line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT _line MATCHES "^([A-Za-z0-9_]+):[ \t]*(.+)$")
      message(FATAL_ERROR "${file}: expected 'name: espeak-ng arguments', got '${_line}'")
    endif()
    set(vh2_voice_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
endmacro()

# Reads one narration ("speak") or recipe ("synth") file and adds a build rule
# for each of its sounds. Lines are "NAME: words or recipe"; "#" starts a
# comment line; "@folder PATH" sets the bundle folder of the lines after it
# (sounds/<file name> by default), "@format wav" makes WAV files instead of AAC,
# "@voice NAME" picks the speaker of the narration after it.
function(vh2_sound_rules kind file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  get_filename_component(stem ${file} NAME_WE)
  set(folder "sounds/${stem}")
  set(format m4a)
  set(voice "")
  file(READ ${file} text)
  vh2_protect(text)
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    elseif(line MATCHES "^@folder[ \t]+([^ \t]+)$")
      set(folder "${CMAKE_MATCH_1}")
      continue()
    elseif(line MATCHES "^@format[ \t]+(wav|m4a)$")
      set(format "${CMAKE_MATCH_1}")
      continue()
    elseif(line MATCHES "^@voice[ \t]+([A-Za-z0-9_]+)$")
      if(NOT DEFINED vh2_voice_${CMAKE_MATCH_1})
        message(FATAL_ERROR "${file}:${number}: no voice '${CMAKE_MATCH_1}' in ${vh2_voices_file}")
      endif()
      set(voice "${vh2_voice_${CMAKE_MATCH_1}}")
      continue()
    elseif(NOT line MATCHES "^([A-Za-z0-9_]+):[ \t]*(.+)$")
      message(FATAL_ERROR "${file}:${number}: expected 'NAME: ...' or a directive, got '${line}'")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(body "${CMAKE_MATCH_2}")
    vh2_restore(body)
    set(relative "${folder}/${name}.${format}")
    get_property(seen GLOBAL PROPERTY vh2_sound_${relative} SET)
    if(seen)
      message(FATAL_ERROR "${file}:${number}: ${relative} is made twice")
    endif()
    set_property(GLOBAL PROPERTY vh2_sound_${relative} "${file}")
    if(kind STREQUAL "speak")
      if(voice STREQUAL "")
        message(FATAL_ERROR "${file}:${number}: no '@voice' before the first line")
      endif()
      set(source "${voice}\n${body}\n")
    else()
      set(source "${body}\n")
    endif()
    set(source_file "${VH2_LINES_DIR}/${folder}/${name}.txt")
    vh2_write_if_changed("${source_file}" "${source}")
    set(wav "${VH2_WAV_DIR}/${folder}/${name}.wav")
    add_custom_command(OUTPUT "${wav}"
      COMMAND ${VH2_MAKE_SOUND} ${kind} "${source_file}" "${wav}"
      DEPENDS "${source_file}" ${VH2_MAKE_SOUND}
      COMMENT "Making ${relative}"
      VERBATIM)
    list(APPEND episode_wavs "${wav}")
    list(APPEND encode_list "${wav}\t${VH2_BUNDLE_DIR}/${relative}")
    list(APPEND episode_manifest "${relative}")
  endforeach()
  set(episode_wavs "${episode_wavs}" PARENT_SCOPE)
  set(encode_list "${encode_list}" PARENT_SCOPE)
  set(episode_manifest "${episode_manifest}" PARENT_SCOPE)
endfunction()

