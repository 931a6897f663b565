/*
 * Runs the faultfs daemon as a child process for as long as a FaultDrive lives and steers it over
 * its control socket. The constructor's start() makes a folder for the socket, forks the daemon
 * and waits for its first line of output; the command methods then go through call() and send(),
 * with a new connection for each command. shut_down() serves both the destructor and a failed
 * constructor, so it undoes only what the members show to have been set up. The mount is
 * recognised by its device number as well as its path, because another drive may come to lie at
 * the same place.
 */
#include "faultfs/fault_drive.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace veltrana::faultfs {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long the daemon may take to mount, to answer a command and to stop before it is killed.
constexpr auto kPatience = std::chrono::seconds(20);

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// Closes what it holds on every way out, exceptions included. It accepts the -1 of a failed open()
// or socket(), so callers check get() afterwards.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// "\040" in /proc/self/mountinfo stands for a space, and so on for tab, line break and backslash.
std::string unescape_mount_field(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // For "\040" the three digits are read as octal, 32, a space; skipping 3 and the loop's own
    // step then pass the whole escape. A backslash with fewer than three characters after it is
    // copied as it is.
    if (field[i] == '\\' && i + 3 < field.size()) {
      text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

// Reads one line from the daemon's standard output, or what it said before it exited or went silent.
std::string read_first_line(int fd) {
  std::string line;
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline) {
    pollfd watched{fd, POLLIN, 0};
    // Waiting in slices of 100 ms lets the loop look at the deadline again; a timeout and an
    // interrupted poll are treated alike.
    if (::poll(&watched, 1, 100) <= 0) continue;
    char byte = 0;
    const ssize_t count = ::read(fd, &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    // End of file returns what came so far, so an empty result means that the daemon closed its
    // output without a word.
    if (count <= 0 || byte == '\n') return line;
    line += byte;
  }
  return line.empty() ? "it did not answer within " + std::to_string(kPatience.count()) + " s" : line;
}

bool wait_for_exit(pid_t pid, Clock::duration patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
    // Any failure but an interruption also counts as gone, for instance when there is no such
    // child left to wait for.
    if (reaped == pid || (reaped < 0 && errno != EINTR)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<std::string> probe_fuse() {
  const fs::path daemon = FaultDrive::daemon_binary();
  if (::access(daemon.c_str(), X_OK) != 0)
    return system_error("the faultfs daemon is not built at " + daemon.string());
  // Stays open until the function returns, because the mount options below pass its number to the
  // kernel.
  const Descriptor device(::open("/dev/fuse", O_RDWR | O_CLOEXEC));
  if (device.get() < 0) return system_error("cannot open /dev/fuse");
  std::string folder = (fs::temp_directory_path() / "faultfs-probe.XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return system_error("cannot make a probe folder");
  // The kernel accepts the mount without a daemon answering; unmounting it at once aborts the connection.
  const std::string options = "fd=" + std::to_string(device.get()) +
                              ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                              ",group_id=" + std::to_string(::getgid());
  const int mounted =
      ::mount("faultfs-probe", folder.c_str(), "fuse.faultfs", MS_NOSUID | MS_NODEV, options.c_str());
  // Saved because the unmount and rmdir below may overwrite errno.
  const int error = errno;
  if (mounted == 0) ::umount2(folder.c_str(), MNT_DETACH);
  ::rmdir(folder.c_str());
  if (mounted != 0)
    return "the kernel refuses a FUSE mount in this namespace: " + std::string(std::strerror(error));
  return std::nullopt;
}

}  // namespace

// The result is the "major:minor" field: "36 35 0:52 / /mnt/x rw shared:1 - fuse.faultfs faultfs
// rw" gives "0:52" for /mnt/x. The path is compared as text, so it must be absolute and free of
// links, as the constructor makes its own.
std::optional<std::string> faultfs_device_at(const fs::path& path) {
  std::ifstream mounts("/proc/self/mountinfo");
  std::optional<std::string> device;
  std::string line;
  while (std::getline(mounts, line)) {
    // id parent major:minor root mount-point options [optional fields] - type source super-options
    std::istringstream fields(line);
    std::string id, parent, major_minor, root, mount_point, field, type;
    fields >> id >> parent >> major_minor >> root >> mount_point;
    // The number of optional fields varies, so everything up to the lone "-" is skipped; the type
    // is the word after it.
    while (fields >> field && field != "-") {
    }
    fields >> type;
    // The last entry is the one on top, where the path leads.
    if (type == "fuse.faultfs" && unescape_mount_field(mount_point) == path.string()) device = major_minor;
  }
  return device;
}

bool faultfs_mounted_at(const fs::path& path) { return faultfs_device_at(path).has_value(); }

const std::optional<std::string>& FaultDrive::why_unavailable() {
  // Probed once per process, on the first call. A process that changes its mount namespace must do
  // so before that, or it keeps the answer for the old one.
  static const std::optional<std::string> reason = probe_fuse();
  return reason;
}

fs::path FaultDrive::daemon_binary() { return FAULTFS_DAEMON; }

FaultDrive::FaultDrive(const fs::path& backing, const fs::path& mount_point, const std::vector<Rule>& rules)
    : backing_(fs::weakly_canonical(backing)), mount_point_(fs::weakly_canonical(mount_point)) {
  try {
    start(rules);
  } catch (...) {
    // No destructor runs for an object whose constructor throws, so a started daemon, its mount
    // and the socket folder are removed here.
    shut_down();
    throw;
  }
}

FaultDrive::~FaultDrive() { shut_down(); }

void FaultDrive::start(const std::vector<Rule>& rules) {
  std::string folder = (fs::temp_directory_path() / "faultfs.XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr)
    throw std::runtime_error(system_error("cannot make a folder for the socket"));
  // Recorded at once, so that shut_down() removes the folder whichever later step fails.
  socket_folder_ = folder;
  control_socket_ = socket_folder_ / "control";

  std::vector<std::string> arguments = {
      daemon_binary().string(), "--backing", backing_.string(),       "--mount",
      mount_point_.string(),    "--control", control_socket_.string()};
  for (const auto& rule : rules) {
    arguments.push_back("--rule");
    arguments.push_back(format_rule(rule));
  }
  // The pointers lead into the strings of arguments, so they are taken only after the last
  // push_back, which could move those strings. All of it is ready before the fork, leaving the
  // child only plain system calls to make.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int output[2];
  // Both ends close on exec, but the copy that dup2() makes as standard output does not, so it
  // alone stays open in the daemon.
  if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error(system_error("cannot make a pipe"));
  // Looked up before the fork, so that a drive already mounted here is not taken for the new one.
  const auto already_there = faultfs_device_at(mount_point_);
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    // A test that dies must not leave the daemon (and with it the namespace and its mounts) behind.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl() took effect, no signal will come; the changed parent id
    // shows it.
    if (::getppid() != parent) ::_exit(1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Closing the pipe may change errno, so the fork's value is kept and put back for the message.
  const int fork_error = errno;
  ::close(output[1]);
  if (pid_ < 0) {
    ::close(output[0]);
    errno = fork_error;
    throw std::runtime_error(system_error("cannot start the faultfs daemon"));
  }
  // The parent's write end is closed by now, so a daemon that exits brings end of file here
  // instead of a wait for the full patience.
  const std::string said = read_first_line(output[0]);
  ::close(output[0]);
  // Whatever the daemon said, a mount it made is this drive's, to be taken away with it.
  if (auto device = faultfs_device_at(mount_point_); device != already_there) device_ = device;
  if (said != "ready") {
    throw std::runtime_error("faultfs could not mount " + mount_point_.string() + ": " +
                             (said.empty() ? std::string("it exited without a word") : said));
  }
}

void FaultDrive::shut_down() {
  // The check matters after a failed fork: kill() with -1 would signal every process this one may
  // signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // SIGTERM lets the daemon unmount by itself; only one that outlasts the patience is killed.
    if (!wait_for_exit(pid_, kPatience)) {
      ::kill(pid_, SIGKILL);
      wait_for_exit(pid_, kPatience);
    }
    pid_ = -1;
  }
  // A daemon that was killed leaves a dead mount behind. Only this drive's own mount is taken away: after
  // a vanish, a test may have mounted another drive at the same place.
  if (device_ && faultfs_device_at(mount_point_) == device_) ::umount2(mount_point_.c_str(), MNT_DETACH);
  if (!socket_folder_.empty()) {
    // This also runs in the destructor and while another exception is handled, so a failed removal
    // is ignored instead of thrown.
    std::error_code ignored;
    fs::remove_all(socket_folder_, ignored);
  }
}

// Goes to the backing directory, not through the mount. Nothing is returned only for a missing
// file; other failures throw, including a final symbolic link, which O_NOFOLLOW refuses. The path
// must not start with a slash, since joining an absolute path would drop backing_.
std::optional<std::string> FaultDrive::read_backing(std::string_view relative) const {
  const fs::path path = backing_ / relative;
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error(system_error("cannot read " + path.string() + " in the backing directory"));
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw std::runtime_error(system_error("cannot read " + path.string()));
    if (count == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

// The command must hold no line break: the daemon would answer each line, and only the first reply
// is read.
std::string FaultDrive::send(std::string_view command) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = control_socket_.string();
  if (socket_path.size() >= sizeof address.sun_path) {
    throw std::runtime_error("the control socket path is too long: " + socket_path);
  }
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) throw std::runtime_error(system_error("cannot make a socket"));
  // Limits each single wait on the socket. A read that times out ends the loop below, and the
  // missing answer is thrown.
  const timeval timeout{static_cast<time_t>(kPatience.count()), 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error(system_error("cannot reach the faultfs daemon at " + socket_path));
  }
  const std::string line = std::string(command) + "\n";
  if (::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error(
        system_error("cannot send '" + std::string(command) + "' to the faultfs daemon"));
  }
  std::string reply;
  char byte = 0;
  while (::read(fd.get(), &byte, 1) == 1) {
    if (byte == '\n') return reply;
    reply += byte;
  }
  throw std::runtime_error("the faultfs daemon did not answer '" + std::string(command) + "'");
}

// Strips the status from the reply: "ok" gives an empty string and "ok 7" gives "7". Anything
// else, such as "error: ...", throws with the reply in the message.
std::string FaultDrive::call(std::string_view command) {
  const std::string reply = send(command);
  if (reply == "ok") return {};
  if (reply.rfind("ok ", 0) == 0) return reply.substr(3);
  throw std::runtime_error("faultfs refused '" + std::string(command) + "': " + reply);
}

int FaultDrive::add(const Rule& rule) { return std::stoi(call("rule " + format_rule(rule))); }

std::uint64_t FaultDrive::fired(int rule_id) {
  return std::stoull(call("fired id=" + std::to_string(rule_id)));
}

// Asks the daemon anew every 5 ms and gives up with false after about 10 s. An unknown id throws
// from fired() at the first question.
bool FaultDrive::wait_fired(int rule_id) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fired(rule_id) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::uint64_t FaultDrive::count(Op op, std::string_view path) {
  // The path goes last because the daemon takes the rest of the line as the path, spaces included.
  return std::stoull(call("count op=" + std::string(op_name(op)) + " path=" + std::string(path)));
}

void FaultDrive::clear() { call("clear"); }

void FaultDrive::vanish(int error) {
  const std::string_view name = errno_name(error);
  // The command carries the error by name, so a number without one is refused before anything is
  // sent.
  if (name.empty()) throw std::runtime_error("a drive cannot vanish with errno " + std::to_string(error));
  call("vanish error=" + std::string(name));
}

// Another drive mounted at the same path has a different device number and does not count.
bool FaultDrive::mounted() const { return device_ && faultfs_device_at(mount_point_) == device_; }

}  // namespace veltrana::faultfs
