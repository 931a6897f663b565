# veltrana_config_app_lib: run(), the built-in manifest, the asset table of the packaged page and the
# window shell, on top of the commands. Included from src/lib/CMakeLists.txt when the app is built.

# The packaged page: esbuild writes index.html and assets/index-<hash>.{js,css}; the generator turns
# them into a C++ table of Brotli-compressed files. npm packages come from scripts/install-deps.sh.
find_program(VELTRANA_NODE node REQUIRED)
set(veltrana_page_dir ${CMAKE_CURRENT_BINARY_DIR}/page)
set(veltrana_asset_source ${CMAKE_CURRENT_BINARY_DIR}/packaged_asset_table.cpp)
file(GLOB_RECURSE veltrana_page_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/ui/src/*.ts ${PROJECT_SOURCE_DIR}/ui/src/*.tsx ${PROJECT_SOURCE_DIR}/ui/src/*.css)
list(FILTER veltrana_page_sources EXCLUDE REGEX "\\.test\\.tsx?$")
add_custom_command(
  OUTPUT ${veltrana_page_dir}/index.html
  COMMAND ${VELTRANA_NODE} ${PROJECT_SOURCE_DIR}/ui/build.mjs --outdir ${veltrana_page_dir}
  DEPENDS ${veltrana_page_sources} ${PROJECT_SOURCE_DIR}/ui/build.mjs ${PROJECT_SOURCE_DIR}/ui/package-lock.json
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/ui
  COMMENT "Building the page"
  VERBATIM)
add_custom_command(
  OUTPUT ${veltrana_asset_source}
  COMMAND ${VELTRANA_NODE} ${PROJECT_SOURCE_DIR}/tools/generate_asset_table.mjs ${veltrana_page_dir}
          ${veltrana_asset_source}
  DEPENDS ${veltrana_page_dir}/index.html ${PROJECT_SOURCE_DIR}/tools/generate_asset_table.mjs
  COMMENT "Packaging the page into the asset table"
  VERBATIM)

pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET GLOBAL libbrotlidec)

add_library(veltrana_config_app_lib STATIC
  run.cpp
  manifest.cpp
  asset_table.cpp
  page_server.cpp
  ${veltrana_asset_source}
)
target_include_directories(veltrana_config_app_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(veltrana_config_app_lib
  PUBLIC veltrana_commands veltrana_shell veltrana_support
  PRIVATE PkgConfig::BROTLIDEC veltrana_warnings)
