/*
 * Looks up the icon by path in an asset table linked into the program and returns its bytes, or
 * the lookup's error.
 */
#include "lib/program_icon.hpp"

#include <utility>

#include "page/asset_table.hpp"

namespace veltrana {

// Defined by the target veltrana_program_icon_table (src/lib/app.cmake).
const AssetTable& program_icon_table();

Expected<std::string> program_icon_png() {
  Expected<ServedAsset, AssetFailure> icon = serve_asset(program_icon_table(), {}, "/icon.png");
  if (!icon) return fail(icon.error());
  // Moving the whole result first makes `body` movable too.
  return std::move(icon).value().body;
}

}  // namespace veltrana
