# The web build's libraries: every find_package of the project is answered
# from the library cache that scripts/build-web.sh fills (WEB_DEPS_ROOT), so
# nothing of the host's own libraries or include folders is seen.
# Used as CMAKE_PROJECT_TOP_LEVEL_INCLUDES together with emscripten's toolchain.

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "web-deps.cmake is for the emscripten toolchain")
endif()
if(NOT WEB_DEPS_ROOT OR NOT EXISTS "${WEB_DEPS_ROOT}/sysroot/lib/libSDL2.a")
  message(FATAL_ERROR "WEB_DEPS_ROOT must name the library cache that scripts/build-web.sh builds")
endif()
set(_web_lib "${WEB_DEPS_ROOT}/sysroot/lib")
set(_web_inc "${WEB_DEPS_ROOT}/sysroot/include")
set(_web_headers "${WEB_DEPS_ROOT}/headers")

# Bullet comes in through pkg-config, as on the desktop; its libraries are
# found by name in the cache.
set(ENV{PKG_CONFIG_LIBDIR} "${_web_lib}/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
link_directories("${_web_lib}")

function(_web_target name)
  cmake_parse_arguments(T "" "" "LIBS;INCLUDES;LINK" ${ARGN})
  if(NOT TARGET ${name})
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    list(TRANSFORM T_LIBS PREPEND "${_web_lib}/")
    target_link_libraries(${name} INTERFACE ${T_LIBS} ${T_LINK})
    target_include_directories(${name} SYSTEM INTERFACE ${T_INCLUDES})
  endif()
endfunction()

macro(web_provide_dependency method name)
  set(_found TRUE)
  if("${name}" STREQUAL "SQLite3")
    _web_target(SQLite::SQLite3 LIBS libsqlite3.a INCLUDES "${_web_inc}")
  elseif("${name}" STREQUAL "SDL2")
    _web_target(SDL2::SDL2 LIBS libSDL2.a INCLUDES "${_web_inc}/SDL2")
  elseif("${name}" STREQUAL "SDL2_mixer")
    _web_target(SDL2_mixer::SDL2_mixer LIBS libSDL2_mixer.a LINK SDL2::SDL2 INCLUDES "${_web_inc}/SDL2")
  elseif("${name}" STREQUAL "SDL2_ttf")
    _web_target(SDL2_ttf::SDL2_ttf LIBS libSDL2_ttf.a libfreetype.a libz.a LINK SDL2::SDL2 INCLUDES "${_web_inc}/SDL2")
  elseif("${name}" STREQUAL "PNG")
    _web_target(PNG::PNG LIBS libpng16.a libz.a INCLUDES "${_web_inc}")
  elseif("${name}" STREQUAL "CURL")
    # Requests go through the page's fetch() instead.
    _web_target(CURL::libcurl)
  elseif("${name}" STREQUAL "OpenGL")
    # WebGL comes with emscripten; the renderer's declarations are in the header folder.
    _web_target(OpenGL::GL INCLUDES "${_web_headers}")
  elseif("${name}" STREQUAL "nlohmann_json")
    _web_target(nlohmann_json::nlohmann_json INCLUDES "${_web_headers}")
  elseif("${name}" STREQUAL "glm")
    _web_target(glm::glm INCLUDES "${_web_headers}")
  else()
    set(_found FALSE)
  endif()
  if(_found)
    set(${name}_FOUND TRUE)
  endif()
endmacro()
cmake_language(SET_DEPENDENCY_PROVIDER web_provide_dependency SUPPORTED_METHODS FIND_PACKAGE)

# Coroutines: emscripten's libc++ 13 has them only as the Coroutines TS; the
# compatibility <coroutine> comes first on the include path.
include_directories(BEFORE "${CMAKE_CURRENT_LIST_DIR}/../web/compat")
add_compile_options(-Wno-deprecated-experimental-coroutine)
# Scene files report their faults by exception.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The build-time sound generator runs under Node.js and writes real files
# (Node's own fetch would stand in the way of loading its code from a file).
set(CMAKE_CROSSCOMPILING_EMULATOR "node;--no-experimental-fetch" CACHE STRING "" FORCE)

function(web_configure_targets)
  if(TARGET make_sounds)
    target_link_options(make_sounds PRIVATE -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1)
  endif()
  if(TARGET game)
    include("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/web-page.cmake")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL web_configure_targets)
