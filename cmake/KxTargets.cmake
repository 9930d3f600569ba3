# Helpers that give every code folder its library and every test folder its suite.

add_library(kx_warnings INTERFACE)
target_compile_options(kx_warnings INTERFACE -Wall -Wextra)
if(KX_WERROR)
  target_compile_options(kx_warnings INTERFACE -Werror)
endif()

if(KX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KX_SANITIZE must be empty, 'address' or 'thread'")
endif()
# g++ 12 reports false "may be used uninitialized" warnings inside the standard library (std::regex,
# std::function) once the sanitizers' instrumentation is in; they are not findings of our code.
if(NOT KX_SANITIZE STREQUAL "" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-maybe-uninitialized)
endif()

# kx_library(NAME FOLDERS dir... DEPS target...)
# Builds kx_NAME from the sources of the folders (not recursive). A folder without sources yet
# gives an interface target, so that dependants link to it before its first file lands.
function(kx_library name)
  cmake_parse_arguments(A "" "" "FOLDERS;DEPS" ${ARGN})
  set(sources)
  foreach(folder IN LISTS A_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    list(APPEND sources ${found})
  endforeach()
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(kx_${name} STATIC ${sources})
    target_include_directories(kx_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(kx_${name} PUBLIC ${A_DEPS} PRIVATE kx_warnings)
  else()
    add_library(kx_${name} INTERFACE)
    target_include_directories(kx_${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(kx_${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# Fuzz targets need the libraries instrumented for coverage.
if(KX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KX_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # The coverage hooks the instrumented code calls are defined by the fuzzer's runtime: every
  # program linked from these libraries needs them, not only the fuzz targets.
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
