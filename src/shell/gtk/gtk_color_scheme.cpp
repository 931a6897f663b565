// The window follows the desktop's light or dark preference. GTK 3 reads its own dark setting and the
// theme name, but not the preference that GNOME 42 and later desktops publish through the freedesktop
// settings portal (org.freedesktop.appearance color-scheme). This file reads that preference over
// D-Bus, sets GTK's gtk-application-prefer-dark-theme to match, and follows its changes while the
// program runs. The menu bar takes the dark variant of the theme from that setting, and the web view
// reports it to the page as prefers-color-scheme.
//
// Everything runs asynchronously on the main loop: a desktop without the portal, or without a session
// bus at all, keeps GTK's own settings and costs the start-up nothing.

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

#include "gtk_backend.hpp"

namespace veltrana::shell::detail {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance_namespace = "org.freedesktop.appearance";
constexpr const char* color_scheme_key = "color-scheme";

// The portal's values of color-scheme.
enum class ColorScheme : std::uint32_t { no_preference = 0, prefer_dark = 1, prefer_light = 2 };

// What the follower keeps for as long as GTK's settings object lives (the whole program): the
// portal's proxy, and GTK's own dark setting from before, which applies when the portal states no
// preference.
struct Follower {
  GtkSettings* settings = nullptr;
  gboolean desktop_prefers_dark = FALSE;
  GRef<GDBusProxy> proxy;
};

void apply(Follower& follower, GVariant* value) {
  // Read answers the value wrapped once more than ReadOne does; SettingChanged sends it as ReadOne.
  GRef<GVariant> inner(g_variant_ref(value));
  while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) {
    inner.reset(g_variant_get_variant(inner.get()));
  }
  if (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) {
    const auto scheme = static_cast<ColorScheme>(g_variant_get_uint32(inner.get()));
    gboolean dark = follower.desktop_prefers_dark;
    if (scheme == ColorScheme::prefer_dark) dark = TRUE;
    if (scheme == ColorScheme::prefer_light) dark = FALSE;
    g_object_set(follower.settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  }
}

void on_portal_signal(GDBusProxy*, const char*, const char* signal, GVariant* parameters, gpointer data) {
  if (g_strcmp0(signal, "SettingChanged") != 0 ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) {
    return;
  }
  const char* name_space = nullptr;
  const char* key = nullptr;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  if (g_strcmp0(name_space, appearance_namespace) == 0 && g_strcmp0(key, color_scheme_key) == 0) {
    apply(*static_cast<Follower*>(data), value);
  }
}

void on_read(GObject* source, GAsyncResult* result, gpointer data);

void read_color_scheme(Follower& follower, const char* method) {
  g_dbus_proxy_call(follower.proxy.get(), method,
                    g_variant_new("(ss)", appearance_namespace, color_scheme_key), G_DBUS_CALL_FLAGS_NONE, -1,
                    nullptr, on_read, &follower);
}

// The answer of ReadOne, or of Read on portals older than ReadOne. No answer (no portal, no such
// key) leaves GTK's settings as they are.
void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto& follower = *static_cast<Follower*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error);
  if (reply == nullptr) {
    const bool no_read_one = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    if (no_read_one && g_object_get_data(source, "veltrana-tried-read") == nullptr) {
      g_object_set_data(source, "veltrana-tried-read", GINT_TO_POINTER(1));
      read_color_scheme(follower, "Read");
    }
    return;
  }
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  apply(follower, value);
}

void on_proxy_ready(GObject*, GAsyncResult* result, gpointer data) {
  auto& follower = *static_cast<Follower*>(data);
  g_autoptr(GError) error = nullptr;
  follower.proxy.reset(g_dbus_proxy_new_for_bus_finish(result, &error));
  if (!follower.proxy) return;
  // Subscribed before the first read, so that no change between the two is missed.
  g_signal_connect(follower.proxy.get(), "g-signal", G_CALLBACK(on_portal_signal), &follower);
  read_color_scheme(follower, "ReadOne");
}

}  // namespace

void follow_desktop_color_scheme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  auto follower = std::make_unique<Follower>();
  follower->settings = settings;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &follower->desktop_prefers_dark, nullptr);
  Follower* kept = follower.release();
  // GTK's settings object lives as long as the display; the follower goes with it.
  g_object_set_data_full(G_OBJECT(settings), "veltrana-color-scheme-follower", kept,
                         [](gpointer data) { delete static_cast<Follower*>(data); });
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr,
                           portal_name, portal_path, settings_interface, nullptr, on_proxy_ready, kept);
}

}  // namespace veltrana::shell::detail
