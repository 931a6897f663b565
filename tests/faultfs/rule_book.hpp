#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "faultfs/rule.hpp"

namespace veltrana::faultfs {

// The part of a file a write covers.
struct WriteRange {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// What an operation must do once the rules had their say.
struct Verdict {
  std::optional<int> error;           // fail with this errno
  std::optional<std::uint64_t> keep;  // writes: store only this many bytes of the request first
  bool vanish = false;                // pull the cable (after storing what `keep` allows)
};

// The daemon's rules, what reached it and whether the drive is gone. Safe to use from every FUSE worker
// and the control thread at once.
class RuleBook {
 public:
  int add(Rule rule);
  // Drops every rule and ends the delays under way, so that a test can release a held operation.
  void clear();
  // How often `op` reached the drive for `path`, whether or not a rule fired.
  std::uint64_t count(Op op, std::string_view path) const;
  // How often the rule with this id fired, or nothing for an unknown id.
  std::optional<std::uint64_t> fired(int id) const;

  // Records that `op` reached the drive for these paths (two for a rename), waits out the delay of the
  // first rule that matches, and says what the operation must do. `made` is the path of the name the
  // operation makes (a create, a mkdir, a rename's destination), empty where it makes none. A delay
  // ends early when the rules are cleared or when `stopping` says the daemon is shutting down.
  Verdict decide(Op op, std::initializer_list<std::string_view> paths, std::optional<WriteRange> write,
                 const std::function<bool()>& stopping, std::string_view made = {});

  // Marks the drive as gone, failing every later operation with `error`; false if it already was.
  bool mark_vanished(int error);
  std::optional<int> vanished() const;

 private:
  struct Entry {
    int id;
    Rule rule;
    std::uint64_t fired = 0;
  };
  bool matches(const Entry& entry, Op op, std::initializer_list<std::string_view> paths,
               const std::optional<WriteRange>& write, std::string_view made) const;

  mutable std::mutex mutex_;
  std::vector<Entry> rules_;
  std::map<std::pair<Op, std::string>, std::uint64_t, std::less<>> counts_;
  int next_id_ = 1;
  std::optional<int> vanished_;
  std::atomic<std::uint64_t> clear_generation_{0};
};

}  // namespace veltrana::faultfs
