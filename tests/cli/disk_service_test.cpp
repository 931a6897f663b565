// The Linux host's one connection to the system bus, on a private bus with a fake UDisks2 (here rather
// than in tests/volume for the fake, which the command line's tests own).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "cli/fake_udisks.hpp"
#include "common/fixtures.hpp"
#include "volume/host_linux.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {
namespace {

namespace fs = std::filesystem;

// The number the bus gave the next connection made to it (":1.N"): the bus counts every connection.
int next_connection_number(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* probe = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (probe == nullptr) {
    ADD_FAILURE() << "cannot reach the test's bus: " << error->message;
    g_error_free(error);
    return -1;
  }
  const std::string_view name = g_dbus_connection_get_unique_name(probe);
  const int number = std::stoi(std::string(name.substr(name.rfind('.') + 1)));
  g_dbus_connection_close_sync(probe, nullptr, nullptr);
  g_object_unref(probe);
  return number;
}

// Every lookup, listing and mount of a host goes over one connection, made at its first need: each
// used to connect anew and build a UDisks2 client of its own.
TEST(DiskService, AHostMakesOneConnectionToTheBusForAllItsCalls) {
  if (const auto problem = testing::FakeUdisks::why_not()) GTEST_SKIP() << *problem;
  if (const auto& problem = fixtures::enter_private_mount_namespace()) GTEST_SKIP() << *problem;
  fixtures::ScratchDir scratch(fixtures::ScratchDir::Kind::tmpfs);
  const fs::path root = scratch.path() / "media";
  const fs::path mounted = root / "R-7350";
  scratch.mount_tmpfs(mounted);
  const testing::FakeUdisks udisks(scratch.path(), {{"/dev/sdz1", mounted, "SN-1", "UUID-1"},
                                                    {"/dev/sdz2", std::nullopt, "SN-2", "UUID-2"}});
  const std::string setting = udisks.environment();
  const std::string address = setting.substr(setting.find('=') + 1);
  const std::string before = ::getenv("DBUS_SYSTEM_BUS_ADDRESS") ? ::getenv("DBUS_SYSTEM_BUS_ADDRESS") : "";
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);

  for (const auto tries : {DiskServiceTries::every_call, DiskServiceTries::until_unanswered}) {
    const VolumeHost host = linux_host({root}, tries);
    const int first = next_connection_number(address);
    for (int lookup = 0; lookup < 5; ++lookup) {
      const auto listed = list_device_drives("r7350", host);
      ASSERT_TRUE(listed) << listed.error();
      ASSERT_EQ(listed->size(), 2u);
      EXPECT_EQ(listed->at(0).serial, "SN-1");
      EXPECT_EQ(listed->at(0).path, mounted.string());
      EXPECT_EQ(listed->at(1).file_system_uuid, "UUID-2");
      EXPECT_FALSE(listed->at(1).mounted);
      EXPECT_TRUE(listed->at(1).can_mount);
    }
    const auto found = find_device_volume("r7350", host);
    ASSERT_TRUE(found) << found.error();
    EXPECT_TRUE(found->ambiguous);
    // The fake does not mount; the refusal comes over the same connection.
    EXPECT_FALSE(mount_device_drive("r7350", "/dev/sdz2", host));
    EXPECT_EQ(next_connection_number(address) - first - 1, 1);
  }
  if (before.empty()) {
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  } else {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", before.c_str(), 1);
  }
}

}  // namespace
}  // namespace veltrana::volume
