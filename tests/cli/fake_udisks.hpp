#pragma once

// A stand-in for UDisks2 for the command line's tests: a private message bus (a dbus-daemon of the
// test's own) on which a thread of the test serves UDisks2's objects for a few loggers, with the
// identity a real disk service gives them (serial, file system UUID) beside their tmpfs mount points.
// The program, pointed at it by DBUS_SYSTEM_BUS_ADDRESS, reads them through libudisks2 as it reads the
// real service. The bus and the thread go with the object; nothing of the machine's is touched.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrana::testing {

struct FakeLogger {
  std::string device;                                // "/dev/sdz1"
  std::optional<std::filesystem::path> mount_point;  // none while not mounted
  std::optional<std::string> serial;
  std::optional<std::string> file_system_uuid;
};

class FakeUdisks {
 public:
  // Why no fake can run here (no dbus-daemon), or none.
  static std::optional<std::string> why_not();

  // Serves `loggers` on a bus whose socket is made in `folder`.
  FakeUdisks(const std::filesystem::path& folder, std::vector<FakeLogger> loggers);
  FakeUdisks(const FakeUdisks&) = delete;
  FakeUdisks& operator=(const FakeUdisks&) = delete;
  ~FakeUdisks();

  // "DBUS_SYSTEM_BUS_ADDRESS=unix:path=...", for the program's environment.
  std::string environment() const;

 private:
  struct Service;
  std::filesystem::path socket_;
  pid_t daemon_ = -1;
  std::unique_ptr<Service> service_;
};

}  // namespace veltrana::testing
