# The rules that turn narration and recipe files into sounds. Included by
# content/CMakeLists.txt (and by a test that builds a tiny episode). Before
# calling vh2_sound_rules, set:
#   VH2_MAKE_SOUND   the make-sound script
#   VH2_LINES_DIR    where each sound's own source file is written
#   VH2_WAV_DIR      where make-sound writes each sound's WAV file
#   VH2_BUNDLE_DIR   the bundle the encoded sounds go to
# read the speakers with vh2_read_voices and, to normalise by loudness, the
# kinds of sound with vh2_read_loudness. vh2_sound_rules appends to
# episode_wavs (the WAV files), encode_list ("WAV<tab>bundle file[<tab>loop]"
# lines for encode-sounds), episode_manifest (bundle paths), episode_loudness
# ("bundle file<tab>kind<tab>LUFS<tab>speaker" lines) and the entries of the
# sound table (episode_kinds, episode_captions) in the caller's scope;
# vh2_write_sound_table writes that table.
#
# Every sound has its own source file, rewritten only when its words, voice,
# recipe or loudness changed. A recipe sound has a build rule of its own; the
# lines of one speaker in a row of a narration file share one rule, because
# starting a synthesiser can cost more than speaking a line, but make-sound
# remakes only those of its sounds that are older than their source files.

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

# A text made fit to stand between the double quotes of a JSON string. The
# words of a line are one line of a text file: no line breaks to escape.
macro(vh2_json_text var)
  string(REPLACE "\\" "\\\\" ${var} "${${var}}")
  string(REPLACE "\"" "\\\"" ${var} "${${var}}")
  string(REPLACE "\t" "\\t" ${var} "${${var}}")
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

# Reads the speakers, "name: synthesiser settings [| SoX effects]" a line, into
# vh2_voice_<name> (make-sound says what the synthesisers and settings are).
macro(vh2_read_voices file)
  set(vh2_voices_file "${file}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(STRINGS "${file}" _vh2_voice_lines)
  foreach(_line IN LISTS _vh2_voice_lines)
    if(_line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT _line MATCHES "^([A-Za-z0-9_]+):[ \t]*((espeak-ng|flite|festival)([ \t].*)?)$")
      message(FATAL_ERROR "${file}: expected 'name: synthesiser settings' (espeak-ng, flite or festival), "
                          "got '${_line}'")
    endif()
    string(STRIP "${CMAKE_MATCH_2}" _vh2_voice)
    set(vh2_voice_${CMAKE_MATCH_1} "${_vh2_voice}")
  endforeach()
endmacro()

# Reads the kinds of sound, "kind: loudness in LUFS" a line, into
# vh2_loudness_<kind>. Narration is of kind "speech" unless a file says
# otherwise; a recipe file names the kind of the sounds after "@kind NAME".
macro(vh2_read_loudness file)
  set(vh2_loudness_file "${file}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  file(STRINGS "${file}" _vh2_loudness_lines)
  foreach(_line IN LISTS _vh2_loudness_lines)
    if(_line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT _line MATCHES "^([A-Za-z0-9_]+):[ \t]*(-[0-9]+(\.[0-9]+)?)[ \t]*$")
      message(FATAL_ERROR "${file}: expected 'kind: LUFS' (a negative number), got '${_line}'")
    endif()
    set(vh2_loudness_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
endmacro()

# Adds the rule that speaks the row of narration lines gathered so far (one
# speaker's lines in a row of one file), and empties the row.
macro(vh2_flush_speech)
  if(_vh2_row_wavs)
    list(LENGTH _vh2_row_wavs _vh2_count)
    add_custom_command(OUTPUT ${_vh2_row_wavs}
      COMMAND ${VH2_MAKE_SOUND} speak ${_vh2_row_args}
      DEPENDS ${_vh2_row_sources} ${VH2_MAKE_SOUND}
      COMMENT "Speaking ${stem}: ${_vh2_count} lines of ${voice_name} from ${_vh2_row_first}"
      VERBATIM)
  endif()
  set(_vh2_row_wavs "")
  set(_vh2_row_args "")
  set(_vh2_row_sources "")
  set(_vh2_row_first "")
endmacro()

# Reads one narration ("speak") or recipe ("synth") file and adds the build
# rules of its sounds. Lines are "NAME: words or recipe"; "#" starts a comment
# line; "@folder PATH" sets the bundle folder of the lines after it
# (sounds/<file name> by default), "@format wav" makes WAV files instead of AAC,
# "@voice NAME" picks the speaker of the narration after it, "@kind NAME" the
# kind of sound (its loudness) of the lines after it.
function(vh2_sound_rules kind file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  get_filename_component(stem ${file} NAME_WE)
  set(folder "sounds/${stem}")
  set(format m4a)
  set(voice "")
  set(voice_name "")
  set(sound_kind "")
  if(kind STREQUAL "speak" AND DEFINED vh2_loudness_speech)
    set(sound_kind speech)
  endif()
  set(_vh2_row_wavs "")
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
      vh2_flush_speech()
      set(voice_name "${CMAKE_MATCH_1}")
      set(voice "${vh2_voice_${CMAKE_MATCH_1}}")
      continue()
    elseif(line MATCHES "^@kind[ \t]+([A-Za-z0-9_]+)$")
      if(NOT DEFINED vh2_loudness_${CMAKE_MATCH_1})
        message(FATAL_ERROR "${file}:${number}: no kind of sound '${CMAKE_MATCH_1}' in ${vh2_loudness_file}")
      endif()
      set(sound_kind "${CMAKE_MATCH_1}")
      continue()
    elseif(NOT line MATCHES "^([A-Za-z0-9_]+):[ \t]*(.+)$")
      message(FATAL_ERROR "${file}:${number}: expected 'NAME: ...' or a directive, got '${line}'")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(body "${CMAKE_MATCH_2}")
    # The words as the caption shows them, still protected: the list they
    # join would split them at a semicolon.
    set(words "${body}")
    vh2_restore(body)
    set(relative "${folder}/${name}.${format}")
    get_property(seen GLOBAL PROPERTY vh2_sound_${relative} SET)
    if(seen)
      message(FATAL_ERROR "${file}:${number}: ${relative} is made twice")
    endif()
    set_property(GLOBAL PROPERTY vh2_sound_${relative} "${file}")
    # The game finds a sound's kind and words by its name alone.
    get_property(named GLOBAL PROPERTY vh2_sound_name_${name})
    if(named)
      message(FATAL_ERROR "${file}:${number}: a sound named ${name} is made by ${named} already")
    endif()
    set_property(GLOBAL PROPERTY vh2_sound_name_${name} "${file}")
    if(NOT sound_kind STREQUAL "")
      list(APPEND episode_kinds "\"${name}\":\"${sound_kind}\"")
    endif()
    if(kind STREQUAL "speak")
      vh2_json_text(words)
      list(APPEND episode_captions "\"${name}\":\"${words}\"")
    endif()
    set(loudness "")
    if(DEFINED vh2_loudness_file)
      if(sound_kind STREQUAL "")
        message(FATAL_ERROR "${file}:${number}: no '@kind' before the first sound (the kinds are in ${vh2_loudness_file})")
      endif()
      set(loudness "@loudness ${vh2_loudness_${sound_kind}}\n")
      list(APPEND episode_loudness "${relative}\t${sound_kind}\t${vh2_loudness_${sound_kind}}\t${voice_name}")
    endif()
    if(kind STREQUAL "speak")
      if(voice STREQUAL "")
        message(FATAL_ERROR "${file}:${number}: no '@voice' before the first line")
      endif()
      set(source "${loudness}${voice}\n${body}\n")
    else()
      set(source "${loudness}${body}\n")
    endif()
    set(source_file "${VH2_LINES_DIR}/${folder}/${name}.txt")
    vh2_write_if_changed("${source_file}" "${source}")
    set(wav "${VH2_WAV_DIR}/${folder}/${name}.wav")
    if(kind STREQUAL "speak")
      list(APPEND _vh2_row_wavs "${wav}")
      list(APPEND _vh2_row_args "${source_file}" "${wav}")
      list(APPEND _vh2_row_sources "${source_file}")
      if(_vh2_row_first STREQUAL "")
        set(_vh2_row_first "${name}")
      endif()
    else()
      add_custom_command(OUTPUT "${wav}"
        COMMAND ${VH2_MAKE_SOUND} ${kind} "${source_file}" "${wav}"
        DEPENDS "${source_file}" ${VH2_MAKE_SOUND}
        COMMENT "Making ${relative}"
        VERBATIM)
    endif()
    list(APPEND episode_wavs "${wav}")
    # A loop (a recipe with "-l", make-sound says what it does) is encoded so
    # that its start follows its end; encode-sounds reads the third field.
    set(encode_mode "")
    if(kind STREQUAL "synth" AND body MATCHES "^(-c[ \t]+[^ \t]+[ \t]+)?-l[ \t]")
      set(encode_mode "\tloop")
    endif()
    list(APPEND encode_list "${wav}\t${VH2_BUNDLE_DIR}/${relative}${encode_mode}")
    list(APPEND episode_manifest "${relative}")
  endforeach()
  vh2_flush_speech()
  set(episode_wavs "${episode_wavs}" PARENT_SCOPE)
  set(encode_list "${encode_list}" PARENT_SCOPE)
  set(episode_manifest "${episode_manifest}" PARENT_SCOPE)
  set(episode_loudness "${episode_loudness}" PARENT_SCOPE)
  set(episode_kinds "${episode_kinds}" PARENT_SCOPE)
  set(episode_captions "${episode_captions}" PARENT_SCOPE)
endfunction()

# Writes the sound table the game reads as meta/sounds.json: each sound's kind
# (when the kinds of sound were read) and each narration line's words, keyed by
# the sound's name. Written only when it changed.
function(vh2_write_sound_table path)
  list(SORT episode_kinds)
  list(SORT episode_captions)
  string(JOIN ",\n    " kinds ${episode_kinds})
  string(JOIN ",\n    " captions ${episode_captions})
  vh2_restore(captions)
  vh2_write_if_changed("${path}" "{\n  \"kinds\": {\n    ${kinds}\n  },\n  \"captions\": {\n    ${captions}\n  }\n}\n")
endfunction()
