# Machine code is NASM source assembled at build time into a flat binary, with its listing and
# symbol map kept in the build tree, and embedded into a C++ source as a byte array.
#
#   vx_nasm_image(<name> <source.asm> [INCLUDES dir...])
# produces, in the current binary dir, <name>.bin, <name>.lst, <name>.map and <name>_image.cpp
# defining `extern const std::uint8_t k<Name>Image[]` and `extern const std::size_t
# k<Name>ImageSize` in namespace vx::images; the variable <name>_IMAGE_CPP names the .cpp.
set(VX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedBinary.cmake)

function(vx_nasm_image name source)
  cmake_parse_arguments(arg "" "SYMBOL" "INCLUDES;DEPENDS" ${ARGN})
  if(NOT arg_SYMBOL)
    set(arg_SYMBOL ${name})
  endif()
  get_filename_component(source_abs ${source} ABSOLUTE)
  get_filename_component(source_dir ${source_abs} DIRECTORY)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(include_flags -I${source_dir}/)
  foreach(dir ${arg_INCLUDES})
    list(APPEND include_flags -I${dir}/)
  endforeach()
  add_custom_command(
    OUTPUT ${out}.bin ${out}.lst
    COMMAND ${VX_NASM} -f bin -w+all -Werror ${include_flags} -o ${out}.bin -l ${out}.lst
            ${source_abs}
    DEPENDS ${source_abs} ${arg_DEPENDS}
    COMMENT "Assembling ${name}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${out}_image.cpp
    COMMAND ${CMAKE_COMMAND} -DINPUT=${out}.bin -DOUTPUT=${out}_image.cpp -DSYMBOL=${arg_SYMBOL}
            -P ${VX_EMBED_SCRIPT}
    DEPENDS ${out}.bin ${VX_EMBED_SCRIPT}
    COMMENT "Embedding ${name}"
    VERBATIM)
  set(${name}_IMAGE_CPP ${out}_image.cpp PARENT_SCOPE)
  set(${name}_IMAGE_BIN ${out}.bin PARENT_SCOPE)
endfunction()
