# veltrana_add_asset_table(<target> PAGE <folder> SYMBOL <function> [ENTRY </file>] [STORED] [DEPENDS <file>...])
#
# Packs a built page folder into a static library <target> that defines
# `const veltrana::AssetTable& <function>()` (page/asset_table.hpp): every file of the folder,
# Brotli-compressed, under its request path, with the hash source of each script. The program's own
# page and the small fixture page of the page tests and page_fuzz are all packed here, by the same
# generator (tools/generate_asset_table.mjs).
#
# STORED keeps the files as they are instead of compressed (the command line's model scripts, which every
# run reads). ENTRY is the file the folder must hold, "/index.html" unless named (the command line's model table holds
# "/model.js" alone). DEPENDS names what the table is rebuilt after. Without it the folder is taken as part of the source
# tree and its files are the dependencies; a folder that a build step writes passes that step's output.
function(veltrana_add_asset_table target)
  cmake_parse_arguments(ARG "STORED" "PAGE;SYMBOL;ENTRY" "DEPENDS" ${ARGN})
  if(NOT ARG_PAGE OR NOT ARG_SYMBOL)
    message(FATAL_ERROR "veltrana_add_asset_table(${target}): PAGE and SYMBOL are required")
  endif()
  if(NOT ARG_ENTRY)
    set(ARG_ENTRY /index.html)
  endif()
  if(NOT ARG_DEPENDS)
    file(GLOB_RECURSE ARG_DEPENDS CONFIGURE_DEPENDS ${ARG_PAGE}/*)
  endif()
  set(generator ${PROJECT_SOURCE_DIR}/tools/generate_asset_table.mjs)
  set(encoding)
  if(ARG_STORED)
    set(encoding --stored)
  endif()
  set(table_source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${table_source}
    COMMAND ${VELTRANA_NODE} ${generator} ${encoding} ${ARG_PAGE} ${table_source} ${ARG_SYMBOL} ${ARG_ENTRY}
    DEPENDS ${ARG_DEPENDS} ${generator}
    COMMENT "Packaging ${ARG_PAGE} into the asset table ${ARG_SYMBOL}"
    VERBATIM)
  add_library(${target} STATIC ${table_source})
  target_link_libraries(${target} PUBLIC veltrana_page PRIVATE veltrana_warnings)
endfunction()
