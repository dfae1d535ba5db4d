# layer_check(<target> ROOT <dir> PREFIX <folder> LAYERS <line>...)
# Adds <target>, which fails the build when a file under ROOT/PREFIX includes
# a subfolder of PREFIX that its own subfolder does not link. Each LAYERS line
# is "name: folders it links", bottom layer first (see check_layers.cmake).
# Make the layers' libraries depend on <target> so nothing builds past a bad include.
function(layer_check target)
  cmake_parse_arguments(L "" "ROOT;PREFIX" "LAYERS" ${ARGN})
  list(JOIN L_LAYERS "\n" _table)
  set(_table_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.txt)
  file(CONFIGURE OUTPUT ${_table_file} CONTENT "${_table}\n" @ONLY)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    ${L_ROOT}/${L_PREFIX}/*.h ${L_ROOT}/${L_PREFIX}/*.hpp ${L_ROOT}/${L_PREFIX}/*.cpp)
  set(_script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_layers.cmake)
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${L_ROOT} -DPREFIX=${L_PREFIX} -DTABLE=${_table_file} -DSTAMP=${_stamp} -P ${_script}
    DEPENDS ${_sources} ${_table_file} ${_script}
    COMMENT "Checking the layers of ${L_PREFIX}/"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${_stamp})
endfunction()
