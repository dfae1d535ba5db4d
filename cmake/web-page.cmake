# The game as a page: WebGL 2, the game's data (its font in data/fonts among
# it) packed for download, IndexedDB for the store. Included once the game target exists.

file(GLOB_RECURSE _web_data CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/data/*")
set_target_properties(game PROPERTIES SUFFIX ".js"
  LINK_DEPENDS "${_web_data};${PROJECT_SOURCE_DIR}/web/library_web.js")
target_link_options(game PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sEXIT_RUNTIME=0
  -sEXPORTED_RUNTIME_METHODS=FS,callMain,ccall
  # SDL's sound device resumes the page's audio on the first gesture through these.
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PROJECT_SOURCE_DIR}/web/library-functions.json"
  -lidbfs.js
  "SHELL:--js-library ${PROJECT_SOURCE_DIR}/web/library_web.js"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/data@/game/data")
