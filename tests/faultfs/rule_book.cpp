/*
 * Keeps the rules, the counters and the gone state behind one mutex and turns each operation into
 * a verdict. decide counts the operation, copies the first matching rule under the lock, then
 * sleeps out the delay unlocked, so other operations go on meanwhile. A verdict only asks for the
 * drive to vanish; the state itself changes through mark_vanished.
 */
#include "faultfs/rule_book.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace veltrana::faultfs {

int RuleBook::add(Rule rule) {
  std::lock_guard lock(mutex_);
  const int id = next_id_++;
  rules_.push_back(Entry{id, std::move(rule)});
  return id;
}

// Counters and the gone state survive, and ids are not handed out again, so fired answers nothing
// for a dropped rule.
void RuleBook::clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  ++clear_generation_;
}

std::uint64_t RuleBook::count(Op op, std::string_view path) const {
  std::lock_guard lock(mutex_);
  const auto found = counts_.find(std::pair(op, std::string(path)));
  return found == counts_.end() ? 0 : found->second;
}

std::optional<std::uint64_t> RuleBook::fired(int id) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : rules_) {
    if (entry.id == id) return entry.fired;
  }
  return std::nullopt;
}

// Reads entry.fired, so the caller must hold mutex_.
bool RuleBook::matches(const Entry& entry, Op op, std::initializer_list<std::string_view> paths,
                       const std::optional<WriteRange>& write, std::string_view made) const {
  const Rule& rule = entry.rule;
  if (rule.op != op) return false;
  if (rule.times == Times::once && entry.fired > 0) return false;
  const bool path_matches =
      rule.path == "*" || std::find(paths.begin(), paths.end(), rule.path) != paths.end();
  if (!path_matches) return false;
  // A rule that starts at an offset leaves alone the writes that end before it.
  if (rule.at && write && write->offset + write->size <= *rule.at) return false;
  // A rule on names judges the last part of the path being made, the new entry's own name.
  if (rule.names == Names::fat) {
    if (made.empty()) return false;
    const auto slash = made.rfind('/');
    return fat_refuses(slash == std::string_view::npos ? made : made.substr(slash + 1));
  }
  return true;
}

Verdict RuleBook::decide(Op op, std::initializer_list<std::string_view> paths,
                         std::optional<WriteRange> write, const std::function<bool()>& stopping,
                         std::string_view made) {
  std::optional<Rule> rule;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    // Comes before the gone check, so operations on a vanished drive are still counted. A rename
    // counts under both its paths.
    for (const auto path : paths) ++counts_[std::pair(op, std::string(path))];
    if (vanished_) return Verdict{vanished_, std::nullopt, false};
    for (auto& entry : rules_) {
      if (!matches(entry, op, paths, write, made)) continue;
      // Raised before the sleep, so a once rule still waiting out its delay cannot fire for a
      // second operation.
      ++entry.fired;
      rule = entry.rule;
      break;
    }
    // Read under the same lock as the match, so a later clear is sure to differ from it and end
    // the wait.
    generation = clear_generation_;
  }
  if (!rule) return {};

  // Sleep in short steps, so that clearing the rules or stopping the daemon ends the delay promptly.
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + rule->delay;
  while (Clock::now() < until && clear_generation_ == generation && !stopping()) {
    std::this_thread::sleep_for(
        std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(20)));
  }
  // Another operation may have pulled the drive during the delay; its errno then replaces the
  // rule's effect.
  if (auto gone = vanished()) return Verdict{gone, std::nullopt, false};

  Verdict verdict;
  verdict.error = rule->error;
  verdict.vanish = rule->vanish;
  if (verdict.vanish && !verdict.error) verdict.error = EIO;
  // With at=5, a 4-byte write at offset 3 keeps 2 bytes, and one that starts at 5 or later keeps
  // none.
  if (rule->at && write) verdict.keep = *rule->at > write->offset ? *rule->at - write->offset : 0;
  return verdict;
}

// The first errno stays; only the call that sets it gets true.
bool RuleBook::mark_vanished(int error) {
  std::lock_guard lock(mutex_);
  if (vanished_) return false;
  vanished_ = error;
  return true;
}

std::optional<int> RuleBook::vanished() const {
  std::lock_guard lock(mutex_);
  return vanished_;
}

}  // namespace veltrana::faultfs
