// The program's command table behind the shell's two lanes, on a real drive that stops answering: the
// FUSE drive of tests/faultfs holds the write's flush of CONFIG.TXT.tmp while the profile commands run
// against a temporary HOME. Only the order of events is checked; every wait is bounded.

#include "shell/command_lanes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/fixtures.hpp"
#include "faultfs/fault_drive.hpp"
#include "lib/dispatch_command.hpp"
#include "shell/main_queue.hpp"
#include "shell/request_router.hpp"
#include "volume/host_linux.hpp"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using faultfs::FaultDrive;
using faultfs::Op;
using faultfs::Rule;
using nlohmann::json;
using nlohmann::ordered_json;

const std::string old_text = "[LOG]\nRATE=1\n";
const std::string new_text = "[LOG]\nRATE=10\nGNSS=GPS+GLONASS\n";

TEST(CommandLaneTable, TheDriveCommandsAndNoOthersRunOnTheDriveLane) {
  for (const char* command : {"find_device_volume", "list_device_drives", "mount_device_drive",
                              "write_config_to_device", "eject_device_volume", "write_config_to_drive",
                              "eject_device_drive", "reveal_path", "read_device_files"}) {
    EXPECT_EQ(command_lane(command), shell::CommandLane::drive) << command;
  }
  for (const char* command :
       {"get_host_os", "list_device_modules", "watch_device_drives", "list_profiles", "save_profile",
        "load_profile", "delete_profile", "import_profile", "read_text_file", "write_text_file",
        "list_write_receipts", "take_cut_off_writes", "plugin:dialog|open", "plugin:dialog|save",
        "no_such_command", ""}) {
    EXPECT_EQ(command_lane(command), shell::CommandLane::other) << command;
  }
}

// A drive-lane command that names one logger runs on that logger's worker; the ones that look at every
// drive, the other lane's and a request without its logger's argument do not.
TEST(CommandLaneTable, TheCommandsForOneLoggerNameItByTheirArgument) {
  const struct {
    const char* command;
    json arguments;
    std::optional<std::string> logger;
  } cases[] = {
      {"write_config_to_drive", {{"deviceId", "r7350"}, {"path", "/media/A"}, {"text", ""}}, "/media/A"},
      {"eject_device_drive", {{"deviceId", "r7350"}, {"path", "/media/A"}}, "/media/A"},
      {"read_device_files", {{"deviceId", "r7350"}, {"path", "/media/B"}}, "/media/B"},
      {"mount_device_drive", {{"deviceId", "r7350"}, {"device", "/dev/sdb1"}}, "/dev/sdb1"},
      {"write_config_to_drive", {{"deviceId", "r7350"}}, std::nullopt},
      {"eject_device_drive", {{"deviceId", "r7350"}, {"path", 7}}, std::nullopt},
      {"list_device_drives", {{"deviceId", "r7350"}, {"path", "/media/A"}}, std::nullopt},
      {"write_config_to_device", {{"deviceId", "r7350"}, {"path", "/media/A"}}, std::nullopt},
      {"reveal_path", {{"path", "/media/A"}}, std::nullopt},
      {"read_text_file", {{"path", "/home/a.txt"}}, std::nullopt},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(command_logger({row.command, row.arguments}), row.logger)
        << row.command << " " << row.arguments;
  }
  EXPECT_EQ(command_logger({"eject_device_drive", std::vector<std::uint8_t>{1, 2}}), std::nullopt);
}

class HeldDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = faultfs::why_no_fault_drive()) GTEST_SKIP() << *reason;
    home_.emplace();
    scratch_.emplace(fixtures::ScratchDir::Kind::tmpfs);
    const fs::path backing = scratch_->path() / "backing";
    mounts_ = scratch_->path() / "mounts";
    fs::create_directories(backing);
    fs::create_directories(mounts_ / "R-7350");
    fixtures::write_file(backing / "CONFIG.TXT", old_text);
    drive_.emplace(backing, mounts_ / "R-7350");
    host_ = volume::linux_host({mounts_});
    application_.commands = [this](const shell::CommandRequest& request, const shell::ReplyChannel& reply) {
      return dispatch_command(request, reply, *host_);
    };
    application_.lane_of = command_lane;
    lanes_.emplace(main_.poster());
  }

  // Whatever the test's outcome, the drive answers again before the lanes stop, so no thread is left
  // in the drive when the test's objects go.
  void TearDown() override {
    if (drive_) drive_->clear();
    if (lanes_) {
      EXPECT_TRUE(lanes_->stop(std::chrono::seconds(10)));
    }
    main_.run(main_.waiting());  // replies still on their way reach replies_ while it lives
  }

  void send(const std::string& command, json args) {
    auto reply = std::make_shared<shell::OnceReply>(command, [this, command](const std::string& envelope) {
      replies_.emplace_back(command, ordered_json::parse(envelope));
    });
    shell::route_request(application_, {command, std::move(args)}, std::move(reply), no_dialog_, *lanes_);
  }

  std::vector<std::string> replied_commands() const {
    std::vector<std::string> commands;
    for (const auto& [command, envelope] : replies_) commands.push_back(command);
    return commands;
  }

  const ordered_json& envelope_of(const std::string& command) const {
    for (const auto& [name, envelope] : replies_) {
      if (name == command) return envelope;
    }
    throw std::runtime_error("no reply to " + command);
  }

  shell::testing::MainQueue main_;
  std::optional<fixtures::TempHome> home_;
  std::optional<fixtures::ScratchDir> scratch_;
  fs::path mounts_;
  std::optional<FaultDrive> drive_;
  std::optional<volume::VolumeHost> host_;
  shell::Application application_{};
  const shell::NativeHandlers no_dialog_{};
  std::optional<shell::CommandLanes> lanes_;
  std::vector<std::pair<std::string, ordered_json>> replies_;
};

TEST_F(HeldDrive, ProfilesAreAnsweredWhileTheWriteIsHeldInItsFlush) {
  // Held far longer than any wait below: only clear() lets the flush go on.
  const int flush = drive_->add(Rule::slow(Op::fsync, "CONFIG.TXT.tmp", std::chrono::minutes(10)));
  send("write_config_to_device",
       {{"deviceId", "r7350"},
        {"text", new_text},
        {"profile", {{"id", "default"}, {"displayName", "Default"}, {"builtIn", true}}}});
  ASSERT_TRUE(drive_->wait_fired(flush)) << "the write never reached its flush";

  send("save_profile", {{"deviceId", "r7350"}, {"displayName", "Trip"}, {"text", new_text}});
  send("list_profiles", {{"deviceId", "r7350"}});
  // A write under way in a running program was not cut off.
  send("take_cut_off_writes", {{"deviceId", "r7350"}});
  ASSERT_TRUE(main_.run(3)) << "the profile commands waited for the drive";
  EXPECT_EQ(replied_commands(),
            (std::vector<std::string>{"save_profile", "list_profiles", "take_cut_off_writes"}));
  EXPECT_EQ(envelope_of("take_cut_off_writes"), ordered_json::parse(R"({"ok":true,"value":[]})"));
  EXPECT_EQ(envelope_of("save_profile").at("ok"), true) << envelope_of("save_profile");
  const ordered_json& listed = envelope_of("list_profiles");
  ASSERT_EQ(listed.at("ok"), true) << listed;
  ASSERT_EQ(listed.at("value").size(), 1u) << listed;
  EXPECT_EQ(listed.at("value")[0].at("displayName"), "Trip");
  // The write is still held: nothing of it has replaced CONFIG.TXT.
  EXPECT_EQ(drive_->read_backing("CONFIG.TXT"), old_text);

  drive_->clear();
  ASSERT_TRUE(main_.run(1)) << "the write did not finish once the drive answered";
  EXPECT_EQ(replied_commands(), (std::vector<std::string>{"save_profile", "list_profiles",
                                                          "take_cut_off_writes", "write_config_to_device"}));
  const ordered_json& written = envelope_of("write_config_to_device");
  ASSERT_EQ(written.at("ok"), true) << written;
  EXPECT_EQ(written.at("value").at("receipt").at("text"), new_text) << written;
  EXPECT_EQ(drive_->read_backing("CONFIG.TXT"), new_text);
}

}  // namespace
}  // namespace veltrana
