/*
 * Runs a private dbus-daemon and answers on it as UDisks2, so that a program reading its disks
 * over D-Bus finds the loggers a test made up. The constructor spawns the daemon, waits for its
 * socket and then starts a service thread, which exports the objects, asks for the bus name and
 * reports back before the constructor returns. Teardown runs the other way: the thread leaves the
 * bus first, then the daemon is stopped and reaped, and last the socket file is removed. Trouble
 * on the way is recorded as a test failure and not thrown.
 */
#include "cli/fake_udisks.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <udisks/udisks.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include "common/fixtures.hpp"

extern char** environ;

namespace veltrana::testing {
namespace {

constexpr const char* daemon_program = "/usr/bin/dbus-daemon";
constexpr const char* udisks_root = "/org/freedesktop/UDisks2";

// One logger's drive and block device objects, as UDisks2 exports them.
void export_logger(GDBusObjectManagerServer* manager, const FakeLogger& logger, std::size_t index) {
  // The index keeps the paths apart even when two loggers share a serial or have none: the first
  // is drives/Veltrana_R_7350_0.
  const std::string drive_path =
      std::string(udisks_root) + "/drives/Veltrana_R_7350_" + std::to_string(index);
  UDisksObjectSkeleton* drive_object = udisks_object_skeleton_new(drive_path.c_str());
  UDisksDrive* drive = udisks_drive_skeleton_new();
  udisks_drive_set_vendor(drive, "Veltrana");
  udisks_drive_set_model(drive, "R-7350");
  udisks_drive_set_serial(drive, logger.serial.value_or("").c_str());
  udisks_object_skeleton_set_drive(drive_object, drive);
  g_dbus_object_manager_server_export(manager, G_DBUS_OBJECT_SKELETON(drive_object));

  // "/dev/sdz1" becomes block_devices/sdz1, so the loggers need different device names, made only
  // of letters, digits and underscores, as D-Bus allows no others in a path element.
  const std::string block_path =
      std::string(udisks_root) + "/block_devices/" + std::filesystem::path(logger.device).filename().string();
  UDisksObjectSkeleton* block_object = udisks_object_skeleton_new(block_path.c_str());
  UDisksBlock* block = udisks_block_skeleton_new();
  udisks_block_set_device(block, logger.device.c_str());
  udisks_block_set_id_label(block, "R-7350");
  udisks_block_set_id_uuid(block, logger.file_system_uuid.value_or("").c_str());
  // The block names its drive by object path; a client follows this link from the block to the
  // serial.
  udisks_block_set_drive(block, drive_path.c_str());
  udisks_block_set_size(block, 1 << 20);
  UDisksFilesystem* filesystem = udisks_filesystem_skeleton_new();
  const std::string point = logger.mount_point ? logger.mount_point->string() : std::string();
  const gchar* points[] = {point.c_str(), nullptr};
  // When not mounted, points + 1 starts at the terminator and gives an empty list; points itself
  // would give a list of one empty path.
  udisks_filesystem_set_mount_points(filesystem, logger.mount_point ? points : points + 1);
  udisks_object_skeleton_set_block(block_object, block);
  udisks_object_skeleton_set_filesystem(block_object, filesystem);
  g_dbus_object_manager_server_export(manager, G_DBUS_OBJECT_SKELETON(block_object));

  // The object skeletons and the manager hold references of their own, so dropping the creating
  // ones here leaves the exported objects alive.
  for (gpointer unused :
       {static_cast<gpointer>(drive), static_cast<gpointer>(drive_object), static_cast<gpointer>(block),
        static_cast<gpointer>(filesystem), static_cast<gpointer>(block_object)}) {
    g_object_unref(unused);
  }
}

}  // namespace

// The thread that answers for UDisks2, on a main context of its own.
struct FakeUdisks::Service {
  // Declared before loop, whose initializer uses it.
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::thread thread;

  ~Service() {
    g_main_loop_quit(loop);
    // The thread uses both the loop and the context, so they are released only after the join. A
    // Service never started has no thread to join.
    if (thread.joinable()) thread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  // Answers whether it serves; the loop runs until the object goes.
  bool start(const std::string& address, const std::vector<FakeLogger>& loggers) {
    std::promise<bool> ready;
    auto serving = ready.get_future();
    thread = std::thread([&, address, loggers] {
      // GDBus delivers calls on the context that is the thread's default when objects are
      // exported, so this comes before the manager gets its connection.
      g_main_context_push_thread_default(context);
      GError* error = nullptr;
      GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      GDBusObjectManagerServer* manager = g_dbus_object_manager_server_new(udisks_root);
      GVariant* owned = nullptr;
      if (bus != nullptr) {
        // Exported before the name is requested, so a client that sees the name already finds
        // every logger.
        for (std::size_t i = 0; i < loggers.size(); ++i) export_logger(manager, loggers[i], i);
        g_dbus_object_manager_server_set_connection(manager, bus);
        owned = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.UDisks2", 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
      }
      // At most one of the two steps can have set the error, since the call is skipped without a
      // connection.
      if (error != nullptr) ADD_FAILURE() << "the fake UDisks2 cannot serve: " << error->message;
      g_clear_error(&error);
      // Set on failure too, or start would wait forever. After this, use only members and the
      // thread's own locals, as start's frame may be gone.
      ready.set_value(owned != nullptr);
      if (owned != nullptr) {
        g_variant_unref(owned);
        g_main_loop_run(loop);
      }
      g_object_unref(manager);
      if (bus != nullptr) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
      }
      g_main_context_pop_thread_default(context);
    });
    return serving.get();
  }
};

std::optional<std::string> FakeUdisks::why_not() {
  if (::access(daemon_program, X_OK) != 0) return std::string(daemon_program) + " is missing";
  return std::nullopt;
}

FakeUdisks::FakeUdisks(const std::filesystem::path& folder, std::vector<FakeLogger> loggers)
    : socket_(folder / "system-bus") {
  // The session bus's own policy (any name may be owned, any message sent) on a socket of the test's.
  const std::string address_argument = "--address=unix:path=" + socket_.string();
  // With --nofork the spawned pid stays the daemon's own, which the destructor's kill and waitpid
  // rely on.
  char* const argv[] = {const_cast<char*>(daemon_program),
                        const_cast<char*>("--session"),
                        const_cast<char*>(address_argument.c_str()),
                        const_cast<char*>("--nofork"),
                        const_cast<char*>("--nopidfile"),
                        nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int spawned = ::posix_spawn(&daemon_, daemon_program, &quiet, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) {
    // Keeps the destructor from signalling a pid that was never set.
    daemon_ = -1;
    ADD_FAILURE() << "cannot start " << daemon_program;
    return;
  }
  // The daemon makes its socket once it listens; a bound keeps a broken daemon from hanging the test.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fixtures::exists(socket_) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // On this return daemon_ stays set, so the destructor still stops the process.
  if (!fixtures::exists(socket_)) {
    ADD_FAILURE() << daemon_program << " never listened on " << socket_;
    return;
  }
  service_ = std::make_unique<Service>();
  if (!service_->start("unix:path=" + socket_.string(), loggers)) service_.reset();
}

FakeUdisks::~FakeUdisks() {
  service_.reset();
  if (daemon_ > 0) {
    ::kill(daemon_, SIGTERM);
    ::waitpid(daemon_, nullptr, 0);
  }
  // The error code keeps a socket that is already gone from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove(socket_, ignored);
}

std::string FakeUdisks::environment() const {
  return "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + socket_.string();
}

}  // namespace veltrana::testing
