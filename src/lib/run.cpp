/*
 * Builds the description of the window application and hands it to the shell, which runs it. The
 * manifest supplies its identity and window settings, the asset table its pages, and the command
 * functions its replies. Commands and drive events share one watch state, and the callbacks keep
 * their own copies or shared pointers, because they are called after the function that built them
 * has returned. A failed start ends the process with an error status.
 */
#include "lib/run.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/dispatch_command.hpp"
#include "lib/drive_events.hpp"
#include "lib/offload_batches.hpp"
#include "lib/program_icon.hpp"
#include "page/asset_table.hpp"
#include "page/manifest.hpp"
#include "page/page_server.hpp"
#include "shell/shell.hpp"
#include "support/translate.hpp"

namespace veltrana {
namespace {

// Every device of the host's table, as list_device_modules names them.
std::vector<std::string> watched_devices(const volume::VolumeHost& host) {
  std::vector<std::string> ids;
  for (const Device& device : volume::known_devices(host)) ids.emplace_back(device.id);
  return ids;
}

// The result keeps only a view of icon_png, so the caller's bytes must outlive the application.
shell::Application application(const Manifest& manifest, const AssetTable& assets,
                               std::span<const std::uint8_t> icon_png) {
  const WindowSettings& window = manifest.main_window;
  const volume::VolumeHost host = volume::this_host();
  // One state goes to both the command context and the drive events below; two separate ones would
  // leave each side blind to what the other records.
  auto drive_watch = std::make_shared<DriveWatchState>(watched_devices(host));
  const CommandContext context(host, drive_watch);
  // The host is captured by value because this watcher moves into start_events and runs after the
  // local variable is gone.
  auto drive_events = drive_change_events(
      [host](std::string_view device_id, std::function<void()> changed) {
        return volume::watch_device_drives(device_id, host, std::move(changed));
      },
      drive_watch);
  return shell::Application{
      .app = {manifest.product_name, manifest.version, manifest.identifier, icon_png},
      .window = {window.title, window.page, window.width, window.height, window.min_width, window.min_height,
                 window.resizable},
      .serve = [server = std::make_shared<PageServer>(assets, manifest.content_security_policy)](
                   std::string_view path) { return server->serve(path); },
      .commands = [context](
                      const shell::CommandRequest& request,
                      const shell::ReplyChannel& reply) { return dispatch_command(request, reply, context); },
      .lane_of = command_lane,
      .logger_of = command_logger,
      .plugins = {shell::Plugin::dialog, shell::Plugin::menu, shell::Plugin::notification},
      // The copies of recordings send through the drive events' sink; a copy still running when the
      // window has gone is cancelled, leaving only whole, verified files.
      .start_events =
          [drive_events = std::move(drive_events),
           offloads = context.offloads](const shell::EventSink& send) {
            // The sink is set before the drive events start, and the returned function stops the
            // drive events before the copies.
            offloads->set_sink(send);
            return shell::StopEvents([stop_drives = drive_events(send), offloads] {
              stop_drives();
              offloads->stop();
            });
          },
  };
}

// std::exit does not unwind the stack, so locals of the callers, such as the icon in run, are not
// destroyed.
[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(101);
}

}  // namespace

void run() {
  const Manifest& manifest = built_in_manifest();
  // A damaged icon only leaves the About dialog without its picture.
  Expected<std::string> packed_icon = program_icon_png();
  // Named here rather than passed as a temporary, since the span below points into it until
  // run_application returns. A failed icon gives a span of size 0.
  const std::string icon = packed_icon ? std::move(packed_icon).value() : std::string();
  const std::optional<shell::StartFailure> failure = shell::run_application(
      application(manifest, packaged_asset_table(),
                  std::span(reinterpret_cast<const std::uint8_t*>(icon.data()), icon.size())));
  // Returning normally lets veltrana_open_window answer 0, which main returns as the exit status;
  // a failed start exits with 101 instead.
  if (!failure) return;
  stop(_(failure->sentence, {{"product", manifest.product_name}}));
}

}  // namespace veltrana
