#pragma once

// The rules of the fault drive and their one-line text form, shared by the daemon that applies them and
// the clients (the C++ fixture, the end-to-end harness) that send them over the control socket.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace veltrana::faultfs {

// The operations a rule can aim at. "open" covers open, create and opening a directory; "close" is the
// flush the kernel sends at close(2), the only step of a close whose result the caller sees.
enum class Op { open, read, write, fsync, close, rename, unlink, fsyncdir };

enum class Times { once, always };

// Which names a rule aims at, besides its path. `fat`: the names that FAT, exFAT and NTFS refuse to
// make (one holding \ : * ? " < > | or a control character), which they refuse with EINVAL; a rule
// with it fires only on an operation that makes such a name.
enum class Names { any, fat };

// One rule: when `op` reaches the drive for `path`, wait `delay`, then apply the effect. A rename
// matches on its source or its destination. Paths are relative to the mount root; "." is the root
// directory itself (for fsyncdir) and "*" matches every path.
struct Rule {
  Op op = Op::open;
  std::string path;
  std::optional<int> error;  // the errno the operation fails with
  std::chrono::milliseconds delay{0};
  // Writes only: the rule applies to writes that reach past this file offset. The bytes below it are
  // stored first; the write then fails with `error` or, without one, returns the shorter count.
  std::optional<std::uint64_t> at;
  bool vanish = false;  // the drive goes away: every later operation fails and the mount is gone
  Times times = Times::always;
  // Names other than `any`: the rule fires only where the operation makes a name of that kind (a
  // create or a mkdir, both `open`, or a rename's destination), never on one that uses a name there is.
  Names names = Names::any;

  static Rule fail(Op op, std::string path, int error);
  static Rule slow(Op op, std::string path, std::chrono::milliseconds delay);
  // A write that stores only the bytes below file offset `at` and reports that shorter count.
  static Rule short_write(std::string path, std::uint64_t at);
  // The cable is pulled during `op`: it fails with EIO and the drive vanishes.
  static Rule vanish_on(Op op, std::string path);
  // A drive that makes names as FAT, exFAT and NTFS do: `op` (open for files and folders, rename for
  // a new name) fails with EINVAL wherever it would make a name they refuse, anywhere on the drive.
  static Rule fat_names(Op op);

  Rule once() const;
  Rule from_offset(std::uint64_t offset) const;
  Rule with_error(int error) const;

  bool operator==(const Rule&) const = default;
};

// Every errno a rule may name: the four a drive gives, those of refused renames and permissions, EINVAL
// (a name the file system refuses), and EINTR, the interrupted call a program must make again.
std::optional<int> errno_from_name(std::string_view name);
std::string_view errno_name(int error);  // "" for an errno not in the table

// Whether FAT, exFAT and NTFS refuse to make a file or folder of this name (one component, no '/').
bool fat_refuses(std::string_view name);

std::string_view op_name(Op op);
std::optional<Op> op_from_name(std::string_view name);

// "op=write times=once error=EIO at=5 path=CONFIG.TXT.tmp" or "op=open error=EINVAL names=fat path=*":
// key=value fields separated by one space, in any order, with `path=` last so that the path may hold
// spaces.
std::string format_rule(const Rule& rule);
// The rule, or a sentence that says what is wrong with the text.
std::variant<Rule, std::string> parse_rule(std::string_view text);

// Reads a path as the rules name it: nonempty, relative, without "." or ".." components except "." for
// the root; returns an error sentence or nothing.
std::optional<std::string> check_rule_path(std::string_view path);

}  // namespace veltrana::faultfs
