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
if(VH2_SANITIZE)
  target_compile_options(vh2_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vh2_options INTERFACE -fsanitize=address,undefined)
endif()

# vh2_layer(name SOURCES... [LINKS libs...]) makes the static library vh2_<name>.
function(vh2_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;LINKS" ${ARGN})
  add_library(vh2_${name} STATIC ${L_SOURCES})
  target_link_libraries(vh2_${name} PUBLIC vh2_options ${L_LINKS})
endfunction()

# Binaries that scripts rely on land at the top of the build tree (build/play, build/vh2tool).
function(vh2_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE vh2_options ${P_LINKS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()
