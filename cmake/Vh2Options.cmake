# Compiler settings shared by every project target (not by third-party code).
add_library(vh2_options INTERFACE)
target_compile_options(vh2_options INTERFACE -Wall -Wextra -Werror)
target_include_directories(vh2_options INTERFACE ${PROJECT_SOURCE_DIR})
# Lets a development run find the project's own files (the resource root) and
# tell whether the executable still sits in this build tree.
target_compile_definitions(vh2_options INTERFACE
  VH2_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  VH2_BINARY_DIR="${PROJECT_BINARY_DIR}"
  VH2_VERSION="${PROJECT_VERSION}")
# SDL2 asks for _REENTRANT; every file gets it, so the precompiled headers,
# built without SDL, still match the files that include SDL.
if(NOT WIN32)
  target_compile_definitions(vh2_options INTERFACE _REENTRANT)
endif()
# Line tables are all the debug information that backtraces, sanitizer reports
# and the crash log use; the full information (types, variables) is for a
# debugger and costs a third of the compile time. A CI run asks for line tables.
option(VH2_LINE_TABLES "Debug information of line tables only (-g1)" OFF)
if(VH2_LINE_TABLES)
  target_compile_options(vh2_options INTERFACE -g1)
endif()
if(VH2_SANITIZE)
  target_compile_options(vh2_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vh2_options INTERFACE -fsanitize=address,undefined)
endif()

# Precompiled headers. The standard library and nlohmann/json are parsed by
# nearly every file and cost more to read than most of our files do to
# compile, so they are compiled once per build tree into vh2_pch and every
# layer and program reuses that (the test programs reuse vh2_test_pch, which
# adds GoogleTest; see tests/CMakeLists.txt). A file still includes what it
# uses. Off by default for now: measured on one heavy file they saved only 5%,
# and with g++ 12 they change inlining enough to raise false -Warray-bounds
# errors; -DVH2_PCH=ON turns them on.
option(VH2_PCH "Precompile the standard and third-party headers" OFF)
set(VH2_PCH_HEADERS
  <algorithm> <array> <chrono> <cmath> <cstdint> <cstdlib> <filesystem> <fstream> <functional>
  <map> <memory> <optional> <set> <sstream> <stdexcept> <string> <string_view> <system_error>
  <thread> <utility> <vector> <nlohmann/json.hpp>)
# vh2_pch_target(name HEADERS...) makes the object library whose precompiled
# headers other targets reuse with vh2_use_pch.
function(vh2_pch_target name)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${name}.cpp CONTENT "// The precompiled headers' own translation unit.\n")
  add_library(${name} OBJECT ${PROJECT_BINARY_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE vh2_options)
  # C++ only: a C file of a target (an embedded pack) gets none.
  foreach(header IN LISTS ARGN)
    target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
endfunction()
function(vh2_use_pch target from)
  if(VH2_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
if(VH2_PCH)
  vh2_pch_target(vh2_pch ${VH2_PCH_HEADERS})
  # ccache caches compilations that use a precompiled header only when told
  # the header's time stamps and predefined macros may be ignored.
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
      set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
endif()

# vh2_layer(name SOURCES... [LINKS libs...]) makes the static library vh2_<name>.
function(vh2_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;LINKS" ${ARGN})
  add_library(vh2_${name} STATIC ${L_SOURCES})
  target_link_libraries(vh2_${name} PUBLIC vh2_options ${L_LINKS})
  vh2_use_pch(vh2_${name} vh2_pch)
endfunction()

# Binaries that scripts rely on land at the top of the build tree (build/play, build/vh2tool).
function(vh2_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE vh2_options ${P_LINKS})
  vh2_use_pch(${name} vh2_pch)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()

# vh2_episode_bundle(target): tells a test or benchmark where the episode's
# bundle is (EPISODE_BUNDLE): the one VH2_TEST_BUNDLE names, else this tree's,
# made before the target.
function(vh2_episode_bundle target)
  if(VH2_TEST_BUNDLE)
    target_compile_definitions(${target} PRIVATE EPISODE_BUNDLE="${VH2_TEST_BUNDLE}")
  elseif(TARGET episode_bundle)
    target_compile_definitions(${target} PRIVATE EPISODE_BUNDLE="${VH2_BUNDLE_DIR}")
    add_dependencies(${target} episode_bundle)
  endif()
endfunction()
