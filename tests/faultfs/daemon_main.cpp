// faultfs: a FUSE drive that passes through to a backing directory and is slow or fails on command.
//
//   faultfs --backing DIR --mount DIR --control SOCKET [--rule RULE]...
//
// Mounts in the caller's mount namespace, listens for control commands at SOCKET (see control_server.hpp),
// then prints "ready" on standard output; if it cannot, it prints "error: <sentence>" there and exits 1.
// SIGTERM, SIGINT or SIGHUP unmount the drive and end the daemon.

#include <fcntl.h>
#include <fuse_opt.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "faultfs/control_server.hpp"
#include "faultfs/drive.hpp"
#include "faultfs/passthrough.hpp"

namespace {

using namespace veltrana::faultfs;

constexpr std::string_view kUsage =
    "usage: faultfs --backing DIR --mount DIR --control SOCKET [--rule RULE]... (see "
    "tests/faultfs/README.md)";

struct Arguments {
  std::string backing;
  std::string mount_point;
  std::string control_socket;
  std::vector<Rule> rules;
};

std::variant<Arguments, std::string> parse_arguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--help") return std::string(kUsage);
    if (i + 1 >= argc) return "the option " + std::string(flag) + " needs a value";
    const char* value = argv[++i];
    if (flag == "--backing") {
      arguments.backing = value;
    } else if (flag == "--mount") {
      arguments.mount_point = value;
    } else if (flag == "--control") {
      arguments.control_socket = value;
    } else if (flag == "--rule") {
      auto parsed = parse_rule(value);
      if (auto* problem = std::get_if<std::string>(&parsed))
        return "--rule '" + std::string(value) + "': " + *problem;
      arguments.rules.push_back(std::get<Rule>(parsed));
    } else {
      return "unknown option " + std::string(flag);
    }
  }
  if (arguments.backing.empty() || arguments.mount_point.empty() || arguments.control_socket.empty()) {
    return std::string(kUsage);
  }
  return arguments;
}

int report_failure(const std::string& sentence) {
  std::printf("error: %s\n", sentence.c_str());
  return 1;
}

// Standard output is the parent's line to learn that the drive is ready; afterwards the parent may close
// its end, so nothing more may be written there.
void announce_ready() {
  std::printf("ready\n");
  std::fflush(stdout);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
}

// A vanished drive was detached already, and unmounting by path again could take down a mount that a test
// has made at the same place since. Only once the kernel has dropped the connection (every file on the
// detached drive closed) does fuse_unmount() leave the path alone and merely release the session.
bool unmounting_is_safe(fuse* session, const Drive& drive) {
  if (!drive.vanished()) return true;
  pollfd device{fuse_session_fd(fuse_get_session(session)), 0, 0};
  return ::poll(&device, 1, 0) == 1 && (device.revents & POLLERR) != 0;
}

struct FuseDeleter {
  void operator()(fuse* f) const { fuse_destroy(f); }
};

int serve(const Arguments& arguments) {
  const int backing_fd = ::open(arguments.backing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (backing_fd < 0) {
    return report_failure("cannot open the backing directory " + arguments.backing + ": " +
                          std::strerror(errno));
  }
  char mount_point[PATH_MAX];
  if (::realpath(arguments.mount_point.c_str(), mount_point) == nullptr) {
    ::close(backing_fd);
    return report_failure("cannot find the mount point " + arguments.mount_point + ": " +
                          std::strerror(errno));
  }
  // Modes arrive from the kernel with the caller's umask already applied.
  ::umask(0);
  Drive drive(backing_fd, mount_point);
  for (const auto& rule : arguments.rules) drive.rules().add(rule);

  const fuse_operations operations = passthrough_operations();
  char program[] = "faultfs";
  char option[] = "-o";
  char options[] = "fsname=faultfs,subtype=faultfs";
  char* fuse_argv[] = {program, option, options, nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, fuse_argv);
  std::unique_ptr<fuse, FuseDeleter> session(fuse_new(&args, &operations, sizeof operations, &drive));
  fuse_opt_free_args(&args);
  if (!session) return report_failure("cannot set up the FUSE session");
  if (fuse_mount(session.get(), mount_point) != 0) {
    return report_failure(std::string("cannot mount at ") + mount_point +
                          " (the reason is on standard error)");
  }

  int status = 0;
  {
    ControlServer control(drive);
    if (auto problem = control.start(arguments.control_socket)) {
      fuse_unmount(session.get());
      return report_failure(*problem);
    }
    fuse_session* fuse_session = fuse_get_session(session.get());
    if (fuse_set_signal_handlers(fuse_session) != 0) {
      fuse_unmount(session.get());
      return report_failure("cannot install the signal handlers");
    }
    announce_ready();
    fuse_loop_config* config = fuse_loop_cfg_create();
    status = fuse_loop_mt(session.get(), config);
    fuse_loop_cfg_destroy(config);
    fuse_remove_signal_handlers(fuse_session);
  }
  if (unmounting_is_safe(session.get(), drive)) fuse_unmount(session.get());
  return status == 0 ? 0 : 1;
}

}  // namespace

// In sanitizer builds: when the daemon is stopped between a directory's close and the kernel's release of
// it, libfuse still holds that directory's handle at exit. It is the library's and harmless.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfuse3.so\n"; }

int main(int argc, char** argv) {
  auto arguments = parse_arguments(argc, argv);
  if (auto* problem = std::get_if<std::string>(&arguments)) return report_failure(*problem);
  return serve(std::get<Arguments>(arguments));
}
