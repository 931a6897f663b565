#include <span>
#include <string_view>
#include <vector>

#include "cli/command_line.hpp"
#include "lib/run.hpp"
#include "page/asset_table.hpp"

// The arguments are read before GTK starts: any argument at all means the command line, which needs
// no display; none opens the window.
int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
  if (const auto status = veltrana::cli::run_command_line(arguments, veltrana::model_bundle_table())) {
    return *status;
  }
  veltrana::run();
}
