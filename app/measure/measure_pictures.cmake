# measure_picture(LIST NAME WIDTHxHEIGHT steps...): an in-memory picture NAME_bits made by
# mkpicture, its source appended to the list variable LIST of the calling family.
function(measure_picture list name size)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/pictures)
  set(out ${dir}/${name}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${KORVEX_MKPICTURE} ${size} ${out} --name ${name}_bits ${ARGN}
    DEPENDS korvex_native_tools ${KORVEX_MKPICTURE}
    COMMENT "Making the measurement picture ${name}" VERBATIM)
  set(${list} ${${list}} ${out} PARENT_SCOPE)
endfunction()
