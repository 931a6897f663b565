#pragma once

#include <optional>
#include <string>

#include "faultfs/rule_book.hpp"

namespace veltrana::faultfs {

// The daemon's drive: the backing directory it passes through to, where it is mounted, and its rules.
class Drive {
 public:
  // Takes ownership of `backing_fd`, an open descriptor of the backing directory.
  Drive(int backing_fd, std::string mount_point);
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;
  ~Drive();

  int backing() const { return backing_fd_; }
  RuleBook& rules() { return rules_; }

  // Pulls the cable: from now on every operation fails with `error`, and the mount is detached lazily,
  // so that files still open keep failing while new paths find the empty mount point.
  void vanish(int error);
  bool vanished() const { return rules_.vanished().has_value(); }

 private:
  int backing_fd_;
  std::string mount_point_;
  RuleBook rules_;
};

}  // namespace veltrana::faultfs
