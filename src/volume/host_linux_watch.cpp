// The watch of the loggers on Linux: the mount table (the kernel raises POLLPRI on /proc/self/mountinfo at
// every mount and unmount, UDisks2's or not) and UDisks2's block devices (a logger plugged in before it
// is mounted), both on a main context of the watcher's own thread: the program's main loop is GTK's, and
// commands run on worker threads.
#include <fcntl.h>
#include <glib-object.h>
#include <glib-unix.h>
#include <glib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "linux_udisks.hpp"
#include "support/unique_fd.hpp"

namespace veltrana::volume::linux_host_detail {
namespace {

// Long enough to make one announcement of a plug-in's burst (the block device, its file system, its
// mount), short enough to stay within a frame.
constexpr guint kCoalesceMs = 5;

// Announces once per burst: the first change arms a short timer, the ones within it ride along.
class Announcer {
 public:
  Announcer(std::function<void()> changed, GMainContext* context)
      : changed_(std::move(changed)), context_(context) {}
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;
  ~Announcer() {
    if (GSource* pending = pending_ != 0 ? g_main_context_find_source_by_id(context_, pending_) : nullptr) {
      g_source_destroy(pending);
    }
  }

  void schedule() {
    if (pending_ != 0) return;
    g_autoptr(GSource) timer = g_timeout_source_new(kCoalesceMs);
    g_source_set_callback(timer, announce, this, nullptr);
    pending_ = g_source_attach(timer, context_);
  }

 private:
  static gboolean announce(gpointer self) {
    auto* announcer = static_cast<Announcer*>(self);
    announcer->pending_ = 0;
    announcer->changed_();
    return G_SOURCE_REMOVE;
  }

  std::function<void()> changed_;
  GMainContext* context_;
  guint pending_ = 0;
};

// A logger's label and mount points live on these; the rest (a disk's health readings) change on their own.
bool tells_of_loggers(std::string_view interface) {
  return interface == "org.freedesktop.UDisks2.Block" || interface == "org.freedesktop.UDisks2.Filesystem" ||
         interface == "org.freedesktop.UDisks2.Drive";
}

// An object added or gone, UDisks2 itself started or gone: every logger may have changed.
void on_objects(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                gpointer announcer) {
  static_cast<Announcer*>(announcer)->schedule();
}

void on_properties(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                   GVariant* parameters, gpointer announcer) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  const gchar* interface = nullptr;
  g_variant_get_child(parameters, 0, "&s", &interface);
  if (tells_of_loggers(interface)) static_cast<Announcer*>(announcer)->schedule();
}

// UDisks2's signals on the connection, delivered to the calling thread's thread-default context. The
// ids returned are the subscriptions, to be ended on the same thread.
std::vector<guint> subscribe_to_udisks(GDBusConnection* bus, Announcer* announcer) {
  constexpr const char* udisks = "org.freedesktop.UDisks2";
  return {
      g_dbus_connection_signal_subscribe(bus, udisks, "org.freedesktop.DBus.ObjectManager", nullptr,
                                         "/org/freedesktop/UDisks2", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                         on_objects, announcer, nullptr),
      g_dbus_connection_signal_subscribe(bus, udisks, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                         nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_properties, announcer,
                                         nullptr),
      g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                         "NameOwnerChanged", "/org/freedesktop/DBus", udisks,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_objects, announcer, nullptr),
  };
}

gboolean on_mount_table(gint, GIOCondition, gpointer announcer) {
  static_cast<Announcer*>(announcer)->schedule();
  return G_SOURCE_CONTINUE;
}

// Attaches the source to the context with its callback; the context holds it from then on.
void attach(GSource* source, GSourceFunc callback, gpointer data, GMainContext* context) {
  g_source_set_callback(source, callback, data, nullptr);
  g_source_attach(source, context);
}

void watch(const std::function<void()>& changed, int mount_table, GCancellable* stop, DiskService& service) {
  with_thread_context([&](GMainContext* context) {
    // The stop wakes the loop, which then sees the cancellable cancelled. A cancellable source would do
    // the same, but GLib before 2.76 can leak one whose cancellable is cancelled from another thread
    // while the source goes; the disconnect below waits for a wake-up still running.
    const auto wake =
        +[](GCancellable*, gpointer waking) { g_main_context_wakeup(static_cast<GMainContext*>(waking)); };
    const gulong woken = g_cancellable_connect(stop, G_CALLBACK(wake), context, nullptr);
    Announcer announcer(changed, context);
    g_autoptr(GSource) table_source = g_unix_fd_source_new(mount_table, G_IO_PRI);
    attach(table_source, G_SOURCE_FUNC(on_mount_table), &announcer, context);

    // Without UDisks2 the mount table alone still shows every logger once it is mounted.
    const GRef<GDBusConnection> bus = service.bus(stop);
    const std::vector<guint> subscriptions =
        bus ? subscribe_to_udisks(bus.get(), &announcer) : std::vector<guint>{};
    while (!g_cancellable_is_cancelled(stop)) g_main_context_iteration(context, TRUE);

    // GDBus calls no handler of a subscription once it has ended on this thread, even one already queued.
    for (const guint subscription : subscriptions)
      g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    g_source_destroy(table_source);
    g_cancellable_disconnect(stop, woken);
  });
}

// One thread, stopped and joined when the last owner lets it go.
class Watcher {
 public:
  Watcher(std::shared_ptr<DiskService> service, std::function<void()> changed, UniqueFd mount_table)
      : service_(std::move(service)),
        changed_(std::move(changed)),
        mount_table_(std::move(mount_table)),
        stop_(g_cancellable_new()),
        thread_([this] { watch(changed_, mount_table_.get(), stop_.get(), *service_); }) {}
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
  ~Watcher() {
    g_cancellable_cancel(stop_.get());
    thread_.join();
  }

 private:
  std::shared_ptr<DiskService> service_;
  std::function<void()> changed_;
  UniqueFd mount_table_;
  GRef<GCancellable> stop_;
  std::thread thread_;
};

}  // namespace

std::function<void()> watch_drives_and_mounts(std::shared_ptr<DiskService> service,
                                              std::function<void()> changed) {
  UniqueFd mount_table(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  if (!mount_table) return nullptr;
  auto watcher = std::make_shared<Watcher>(std::move(service), std::move(changed), std::move(mount_table));
  return [watcher = std::move(watcher)]() mutable { watcher.reset(); };
}

}  // namespace veltrana::volume::linux_host_detail
