// Linux reveal: the file manager's FileManager1 service on the session bus, in-process and bounded; where
// no file manager answers, the desktop's default handler for folders, started and not waited for.
#include <glib.h>

#include <string>
#include <string_view>

#include "linux_desktop.hpp"

namespace veltrana::volume::linux_host_detail {
namespace {

// Long enough for a file manager that D-Bus starts on demand, short enough that a hung one is given up.
constexpr int kShowItemsTimeoutMs = 5'000;

bool show_items(const char* uri) {
  const Connection bus = connect_to_bus(G_BUS_TYPE_SESSION);
  if (!bus) return false;
  const gchar* uris[] = {uri, nullptr};
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, nullptr);
  return reply != nullptr;
}

}  // namespace

Status desktop_reveal(const std::string& path) {
  // Relative to the working directory, as a program given the path would read it.
  g_autofree gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
  g_autofree gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
  if (uri == nullptr) return fail(_(kRevealFailed));
  if (show_items(uri)) return done;
  // Returns once the handler has started: a handler that stays open never holds the command.
  if (g_app_info_launch_default_for_uri(uri, nullptr, nullptr)) return done;
  return fail(_(kRevealFailed));
}

}  // namespace veltrana::volume::linux_host_detail
