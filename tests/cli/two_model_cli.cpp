// The command line of a test build that knows two logger models: the shipped R-7350 and the tests'
// R-9000, whose text model (ui/src/testing/twoModelTextEntry.ts) is packed into a table of its own.
// The shipped program is this with the shipped table and its one model.
#include <string_view>
#include <vector>

#include "cli/command_line.hpp"
#include "page/asset_table.hpp"
#include "support/devices.hpp"

namespace veltrana {
const AssetTable& two_model_bundle_table();
}

int main(int argc, char** argv) {
  static constexpr veltrana::Device devices[] = {{.id = "r7350", .label = "R-7350"},
                                                 {.id = "r9000", .label = "R-9000"}};
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return veltrana::cli::run_command_line(arguments, veltrana::two_model_bundle_table(), devices).value_or(2);
}
