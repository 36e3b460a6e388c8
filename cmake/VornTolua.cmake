# vorn_tolua(<out var> <pkg file> <package name>)
# Generates the binding source for one .pkg file at build time; the source's
# path goes to <out var> (append it to the folder library's sources). The customization file teaches the generator the handler type
# LUA_FUNCTION and routes engine objects through the script identity table.
set(VORN_TOLUA_CUSTOM ${CMAKE_SOURCE_DIR}/cmake/tolua_custom.lua)
function(vorn_tolua outvar pkg name)
  get_filename_component(_pkg ${pkg} ABSOLUTE)
  get_filename_component(_dir ${_pkg} DIRECTORY)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/tolua_${name}.cpp)
  file(GLOB _deps CONFIGURE_DEPENDS ${_dir}/*.pkg)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${TOLUA_EXE} -L ${VORN_TOLUA_CUSTOM} -n ${name} -o ${_out} ${_pkg}
    WORKING_DIRECTORY ${_dir}
    DEPENDS ${_deps} ${VORN_TOLUA_CUSTOM}
    COMMENT "tolua++ ${name}"
    VERBATIM)
  set(${outvar} ${${outvar}} ${_out} PARENT_SCOPE)
  # Generated code: silence warnings we cannot fix there.
  set_source_files_properties(${_out} PROPERTIES COMPILE_OPTIONS "-Wno-unused-function;-Wno-unused-variable;-Wno-unused-but-set-variable;-Wno-cast-function-type")
endfunction()
