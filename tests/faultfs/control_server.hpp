#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "faultfs/drive.hpp"

namespace veltrana::faultfs {

// Answers control commands on a Unix socket, one line each, on a thread of its own:
//   ping                          -> ok
//   rule <rule text>              -> ok <id>       (see format_rule)
//   fired id=<id>                 -> ok <count>
//   count op=<op> path=<path>     -> ok <count>    how often op reached the drive for path
//   clear                         -> ok            drops every rule, ends the delays under way
//   vanish [error=<errno>]        -> ok            pulls the cable now (EIO unless told)
// A command that cannot be carried out is answered "error: <sentence>".
class ControlServer {
 public:
  explicit ControlServer(Drive& drive) : drive_(drive) {}
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;
  ~ControlServer();

  // Listens at `socket_path` and starts serving; the sentence of what failed, if something did.
  std::optional<std::string> start(const std::string& socket_path);

  // One command line in, one reply line out (without the line breaks).
  std::string answer(std::string_view command);

 private:
  bool wait_readable(int fd) const;
  void serve();
  void serve_connection(int fd);

  Drive& drive_;
  std::string socket_path_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace veltrana::faultfs
