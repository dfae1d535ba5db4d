# Warnings as errors for our own targets only; system headers stay quiet.
add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Werror
  # GCC 12 reports false overlaps in inlined std::string appends at -O3.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
  # A comma operator is almost always a slip for a semicolon.
  $<$<CXX_COMPILER_ID:Clang>:-Wcomma>)
target_compile_definitions(project_options INTERFACE GLM_FORCE_XYZW_ONLY GLM_FORCE_SILENT_WARNINGS)

if(GAME_SANITIZE)
  # Neither compiler counts float-cast-overflow as part of "undefined".
  set(_san -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  add_compile_options(${_san})
  add_link_options(${_san})
  # GCC 12 under the sanitizers reports uninitialised members inside std::regex's std::function.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
endif()
if(GAME_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "GAME_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
