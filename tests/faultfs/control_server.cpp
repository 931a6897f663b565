/*
 * Reads control commands from a Unix stream socket and applies them to a drive while other threads
 * serve its files. start() binds the socket, makes the stop pipe and launches one thread; there
 * serve() takes connections, serve_connection() cuts the bytes into lines, and answer() turns a
 * line into a call on the Drive or its RuleBook. Both loops wait in wait_readable(), which also
 * watches the stop pipe, so the single byte written by the destructor ends the thread.
 */
#include "faultfs/control_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>
#include <variant>

namespace veltrana::faultfs {
namespace {

constexpr std::size_t kLongestCommand = 4096;

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The path runs to the end of the line, so it may hold spaces: in "op=read path=/a b" the match is
// at 7, the name is the 4 characters from 3 and the path starts at 13. With "op=" in front the
// match cannot lie before 3, so path_at - 3 does not wrap.
std::string answer_count(RuleBook& rules, std::string_view arguments) {
  const auto path_at = arguments.find(" path=");
  if (!starts_with(arguments, "op=") || path_at == std::string_view::npos) {
    return "error: count takes op=<operation> path=<path>";
  }
  const auto name = arguments.substr(3, path_at - 3);
  const auto op = op_from_name(name);
  if (!op) return "error: unknown operation '" + std::string(name) + "'";
  return "ok " + std::to_string(rules.count(*op, arguments.substr(path_at + 6)));
}

std::string answer_fired(RuleBook& rules, std::string_view arguments) {
  int id = 0;
  // The prefix is checked only after the parse, so the offset is capped here: substr() throws when
  // it starts beyond the end, as it would for "id". The whole rest must be a number that fits an
  // int; "id=7x" and "id=" are refused.
  const auto digits = arguments.substr(std::min<std::size_t>(3, arguments.size()));
  const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (!starts_with(arguments, "id=") || problem != std::errc() || end != digits.data() + digits.size()) {
    return "error: fired takes id=<rule id>";
  }
  const auto fired = rules.fired(id);
  return fired ? "ok " + std::to_string(*fired) : "error: there is no rule " + std::to_string(id);
}

std::string answer_vanish(Drive& drive, std::string_view arguments) {
  int error = EIO;
  if (!arguments.empty()) {
    const auto named = starts_with(arguments, "error=") ? errno_from_name(arguments.substr(6)) : std::nullopt;
    if (!named)
      return "error: vanish takes an optional error=<errno name>, not '" + std::string(arguments) + "'";
    error = *named;
  }
  drive.vanish(error);
  return "ok";
}

}  // namespace

std::string ControlServer::answer(std::string_view command) {
  // Without a space the position is npos, and substr(0, npos) makes the whole line the verb.
  const auto space = command.find(' ');
  const auto verb = command.substr(0, space);
  const auto arguments = space == std::string_view::npos ? std::string_view() : command.substr(space + 1);
  if (verb == "ping") return "ok";
  if (verb == "clear") {
    drive_.rules().clear();
    return "ok";
  }
  if (verb == "rule") {
    auto parsed = parse_rule(arguments);
    if (auto* problem = std::get_if<std::string>(&parsed)) return "error: " + *problem;
    return "ok " + std::to_string(drive_.rules().add(std::get<Rule>(std::move(parsed))));
  }
  if (verb == "fired") return answer_fired(drive_.rules(), arguments);
  if (verb == "count") return answer_count(drive_.rules(), arguments);
  if (verb == "vanish") return answer_vanish(drive_, arguments);
  return "error: unknown command '" + std::string(verb) +
         "'; expected ping, rule, fired, count, clear or vanish";
}

std::optional<std::string> ControlServer::start(const std::string& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An equal length is refused too, because the terminating zero copied below needs the last byte.
  if (socket_path.size() >= sizeof address.sun_path)
    return "the control socket path is too long: " + socket_path;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);

  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return system_error("cannot create the control socket");
  if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return system_error("cannot bind the control socket at " + socket_path);
  }
  // Set only once bind() has made the file, so that the destructor does not unlink a file this
  // server failed to bind.
  socket_path_ = socket_path;
  if (::listen(listen_fd_, 8) != 0) return system_error("cannot listen on the control socket");
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) return system_error("cannot create the stop pipe");

  // The thread must not take the signals that stop the FUSE loop: a SIGTERM landing here would be lost.
  sigset_t stop_signals, previous;
  // A new thread inherits the mask of the one that creates it, so the signals are blocked before
  // the thread exists and the caller's mask is put back after.
  sigemptyset(&stop_signals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stop_signals, signal);
  pthread_sigmask(SIG_BLOCK, &stop_signals, &previous);
  thread_ = std::thread([this] { serve(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return std::nullopt;
}

ControlServer::~ControlServer() {
  // The thread uses these descriptors, so it is joined before they are closed. After a failed
  // start() there is no thread, and only what was opened is released.
  if (thread_.joinable()) {
    const char stop = 's';
    (void)!::write(stop_pipe_[1], &stop, 1);
    thread_.join();
  }
  for (int fd : {listen_fd_, stop_pipe_[0], stop_pipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

// Waits until `fd` has something to read; false when the daemon stops first.
bool ControlServer::wait_readable(int fd) const {
  for (;;) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    // The stop byte is never read, so the pipe stays readable: once serve_connection() has left
    // its loop for it, serve() sees it as well. Stopping wins over data waiting on fd.
    if (::poll(watched, 2, -1) >= 0) return watched[1].revents == 0;
    if (errno != EINTR) return false;
  }
}

void ControlServer::serve() {
  while (wait_readable(listen_fd_)) {
    const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Clients are served one after the other; the next waits in the listen queue until this one
    // hangs up.
    serve_connection(connection);
    ::close(connection);
  }
}

// Answers the connection's commands one line at a time until the client hangs up or the daemon stops.
void ControlServer::serve_connection(int fd) {
  // Holds the bytes after the last line break, since one read may bring half a command or several.
  std::string pending;
  char buffer[512];
  while (wait_readable(fd)) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(count));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string reply = answer(std::string_view(pending).substr(0, end)) + "\n";
      pending.erase(0, end + 1);
      // MSG_NOSIGNAL turns a client that hung up into an error here instead of a SIGPIPE that
      // would end the daemon.
      if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) return;
    }
    // Complete lines are already taken out, so this bounds an unfinished one.
    if (pending.size() > kLongestCommand) {
      const std::string reply = "error: a command is one line of at most 4096 bytes\n";
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      return;
    }
  }
}

}  // namespace veltrana::faultfs
