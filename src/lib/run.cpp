#include "lib/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/asset_table.hpp"
#include "lib/dispatch_command.hpp"
#include "lib/manifest.hpp"
#include "shell/shell.hpp"

namespace veltrana {
namespace {

shell::SchemeResponse answer(Expected<ServedAsset> served) {
  if (!served) return shell::SchemeResponse{404, "text/plain", served.error(), {}};
  shell::SchemeResponse response{200, std::move(served->mime_type), std::move(served->body), {}};
  if (served->content_security_policy) {
    response.headers.emplace_back("Content-Security-Policy", std::move(*served->content_security_policy));
  }
  return response;
}

shell::Application application(const Manifest& manifest, const AssetTable& assets) {
  const WindowSettings& window = manifest.main_window;
  return shell::Application{
      .app = {manifest.product_name, manifest.version, manifest.identifier},
      .window = {window.title, window.page, window.width, window.height, window.min_width, window.min_height,
                 window.resizable},
      .serve =
          [&manifest, &assets](std::string_view path) {
            return answer(serve_asset(assets, manifest.content_security_policy, path));
          },
      .commands = dispatch_command,
      .plugins = {shell::Plugin::dialog},
  };
}

[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(101);
}

}  // namespace

void run() {
  const Manifest& manifest = built_in_manifest();
  const std::optional<shell::StartFailure> failure =
      shell::run_application(application(manifest, packaged_asset_table()));
  if (!failure) return;
  switch (failure->stage) {
    case shell::StartFailure::Stage::build:
      stop("error while running " + std::string(manifest.product_name) + ": " + failure->description);
    case shell::StartFailure::Stage::window:
      stop("Failed to setup app: " + failure->description);
  }
}

}  // namespace veltrana
