# Run as a script (cmake -DINPUT= -DOUTPUT= -DSYMBOL= -P ShaderLibrary.cmake) it writes the C++ source
# of snoozle_embed_file below.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED INPUT)
  file(READ ${INPUT} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  file(WRITE ${OUTPUT} "#include <cstddef>\n\nnamespace snoozle::embedded {\n\n"
    "extern const unsigned char ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}Size;\n"
    "alignas(4) const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\n"
    "const std::size_t ${SYMBOL}Size = ${size};\n\n}  // namespace snoozle::embedded\n")
  return()
endif()

set(SNOOZLE_SHADER_LIBRARY_SCRIPT ${CMAKE_CURRENT_LIST_FILE} CACHE INTERNAL "")

# snoozle_shader_library(<target> OUTPUT <file>
#                        FUNCTIONS <name> <source> [<name> <source> ...]
#                        [ALIASES <alias> <name> <variant> ...] [INCLUDE_DIRS <dir> ...] [DEFINES <NAME=VALUE> ...])
#
# Compiles each GLSL source (stage from its extension: .vert, .frag, .comp) with glslangValidator,
# its main renamed to <name>, and packs the modules into the shader-library container <file>
# (a name such as "Included.metallib"). An alias is a further name for an existing function's module,
# built with <variant> as specialization constant 0.
# <target> is a custom target that builds <file>; it is part of "all".
function(snoozle_shader_library target)
  cmake_parse_arguments(ARG "" "OUTPUT" "FUNCTIONS;ALIASES;INCLUDE_DIRS;DEFINES" ${ARGN})
  if(NOT ARG_OUTPUT)
    message(FATAL_ERROR "snoozle_shader_library(${target}): OUTPUT is required")
  endif()
  list(LENGTH ARG_FUNCTIONS count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "snoozle_shader_library(${target}): FUNCTIONS takes <name> <source> pairs")
  endif()

  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.spv)
  file(MAKE_DIRECTORY ${work})
  set(flags -V --target-env vulkan1.2)
  foreach(dir ${ARG_INCLUDE_DIRS})
    list(APPEND flags -I${dir})
  endforeach()
  foreach(define ${ARG_DEFINES})
    list(APPEND flags -D${define})
  endforeach()

  set(modules)
  set(pack_args)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARG_FUNCTIONS ${i} name)
    list(GET ARG_FUNCTIONS ${j} source)
    if(NOT IS_ABSOLUTE ${source})
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endif()
    get_filename_component(ext ${source} LAST_EXT)
    if(ext STREQUAL ".vert")
      set(stage vertex)
    elseif(ext STREQUAL ".frag")
      set(stage fragment)
    elseif(ext STREQUAL ".comp")
      set(stage compute)
    else()
      message(FATAL_ERROR "snoozle_shader_library(${target}): ${source}: unknown shader stage (use .vert, .frag or .comp)")
    endif()
    set(spv ${work}/${name}.spv)
    add_custom_command(
      OUTPUT ${spv}
      COMMAND ${GLSLANG_VALIDATOR} ${flags} --quiet -e ${name} --source-entrypoint main
              --depfile ${spv}.d -o ${spv} ${source}
      DEPENDS ${source}
      DEPFILE ${spv}.d
      COMMENT "Compiling shader ${name}"
      VERBATIM)
    list(APPEND modules ${spv})
    list(APPEND pack_args --function ${name} ${stage} ${spv})
  endforeach()

  list(LENGTH ARG_ALIASES alias_count)
  if(alias_count GREATER 0)
    math(EXPR last "${alias_count} - 1")
    math(EXPR odd "${alias_count} % 3")
    if(odd)
      message(FATAL_ERROR "snoozle_shader_library(${target}): ALIASES takes <alias> <name> <variant> triples")
    endif()
    foreach(i RANGE 0 ${last} 3)
      math(EXPR j "${i} + 1")
      math(EXPR k "${i} + 2")
      list(GET ARG_ALIASES ${i} alias)
      list(GET ARG_ALIASES ${j} name)
      list(GET ARG_ALIASES ${k} variant)
      list(APPEND pack_args --alias ${alias} ${name} ${variant})
    endforeach()
  endif()

  get_filename_component(output_dir ${ARG_OUTPUT} DIRECTORY)
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
    COMMAND snoozle-pack-shaders --output ${ARG_OUTPUT} ${pack_args}
    DEPENDS ${modules} snoozle-pack-shaders
    COMMENT "Packing shader library ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
endfunction()

# snoozle_embed_file(<variable> <file> <symbol>): a generated C++ source defining
# `extern const unsigned char <symbol>[]` and `extern const std::size_t <symbol>Size`
# in namespace snoozle::embedded with the bytes of <file>; its path is stored in <variable>.
function(snoozle_embed_file variable file symbol)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.embedded.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${SNOOZLE_SHADER_LIBRARY_SCRIPT}
    DEPENDS ${file} ${SNOOZLE_SHADER_LIBRARY_SCRIPT}
    COMMENT "Embedding ${file}"
    VERBATIM)
  set(${variable} ${out} PARENT_SCOPE)
endfunction()
