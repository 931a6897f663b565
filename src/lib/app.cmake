# veltrana_config_app_lib: run(), the packaged page's asset table and the window shell, on top of the
# commands and the page library. Included from src/lib/CMakeLists.txt when the app is built.

# The packaged page: esbuild writes index.html and assets/index-<hash>.{js,css}, which
# veltrana_add_asset_table turns into a C++ table of Brotli-compressed files. The same step writes the
# model alone, model.js, and its reader, writer and rules alone, text-model.js, into a table of their own
# for the command line (src/cli). npm packages come from scripts/install-deps.sh.
set(veltrana_page_dir ${CMAKE_CURRENT_BINARY_DIR}/page)
set(veltrana_model_dir ${CMAKE_CURRENT_BINARY_DIR}/model)
file(GLOB_RECURSE veltrana_page_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/ui/src/*.ts ${PROJECT_SOURCE_DIR}/ui/src/*.tsx ${PROJECT_SOURCE_DIR}/ui/src/*.css)
list(FILTER veltrana_page_sources EXCLUDE REGEX "\\.test\\.tsx?$")
add_custom_command(
  OUTPUT ${veltrana_page_dir}/index.html ${veltrana_model_dir}/model.js ${veltrana_model_dir}/text-model.js ${veltrana_model_dir}/tracks.js
  COMMAND ${VELTRANA_NODE} ${PROJECT_SOURCE_DIR}/ui/build.mjs --outdir ${veltrana_page_dir}
          --model-outdir ${veltrana_model_dir}
  DEPENDS ${veltrana_page_sources} ${PROJECT_SOURCE_DIR}/ui/build.mjs ${PROJECT_SOURCE_DIR}/ui/package-lock.json
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/ui
  COMMENT "Building the page"
  VERBATIM)
# One target runs the page build: two tables read its outputs, and each would otherwise run the build on
# its own, at the same time in a parallel build, one clearing the folder the other reads.
add_custom_target(veltrana_page_build
  DEPENDS ${veltrana_page_dir}/index.html ${veltrana_model_dir}/model.js ${veltrana_model_dir}/text-model.js ${veltrana_model_dir}/tracks.js)
veltrana_add_asset_table(veltrana_packaged_page
  PAGE ${veltrana_page_dir} SYMBOL packaged_asset_table DEPENDS ${veltrana_page_dir}/index.html)
# Defines `const AssetTable& model_bundle_table()`, declared in page/asset_table.hpp.
veltrana_add_asset_table(veltrana_model_bundle
  PAGE ${veltrana_model_dir} SYMBOL model_bundle_table ENTRY /model.js STORED
  DEPENDS ${veltrana_model_dir}/model.js ${veltrana_model_dir}/text-model.js ${veltrana_model_dir}/tracks.js)
add_dependencies(veltrana_packaged_page veltrana_page_build)
add_dependencies(veltrana_model_bundle veltrana_page_build)

add_library(veltrana_config_app_lib STATIC run.cpp)
target_include_directories(veltrana_config_app_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(veltrana_config_app_lib
  PUBLIC veltrana_commands veltrana_packaged_page veltrana_page veltrana_shell veltrana_support
  PRIVATE veltrana_warnings)

# The program's icon inside the executable, for the About dialog: the icon theme holds it only once the
# program is installed, so a run from the build tree would otherwise show a broken image. Packed by the
# same generator as the page, from a folder that holds the one file.
set(veltrana_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/program_icon)
configure_file(${PROJECT_SOURCE_DIR}/icons/icon.png ${veltrana_icon_dir}/icon.png COPYONLY)
veltrana_add_asset_table(veltrana_program_icon_table
  PAGE ${veltrana_icon_dir} SYMBOL program_icon_table ENTRY /icon.png DEPENDS ${veltrana_icon_dir}/icon.png)
add_library(veltrana_program_icon STATIC program_icon.cpp)
target_include_directories(veltrana_program_icon PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(veltrana_program_icon
  PUBLIC veltrana_support
  PRIVATE veltrana_program_icon_table veltrana_page veltrana_warnings)
target_link_libraries(veltrana_config_app_lib PRIVATE veltrana_program_icon)
