/*
 * Turns fault rules into one-line text and back, builds the common kinds of rule, and judges which
 * names FAT would refuse. Parsing cuts the line into fields and checks the rule as a whole only
 * after the loop, since fields may come in any order and some depend on the operation. Failures
 * come back as sentences, not exceptions. Two constant tables give the spelling of operations and
 * errnos in both directions, so what is formatted can be parsed again.
 */
#include "faultfs/rule.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <utility>

namespace veltrana::faultfs {
namespace {

// The order shows in error messages: known_errnos lists the names as they stand here, and
// rule_test.cpp expects EIO, ENOSPC, EROFS and ENODEV first.
constexpr std::array<std::pair<std::string_view, int>, 11> kErrnoNames{{
    {"EIO", EIO},
    {"ENOSPC", ENOSPC},
    {"EROFS", EROFS},
    {"ENODEV", ENODEV},
    {"EACCES", EACCES},
    {"EPERM", EPERM},
    {"EBUSY", EBUSY},
    {"EXDEV", EXDEV},
    {"EDQUOT", EDQUOT},
    {"EINVAL", EINVAL},
    {"EINTR", EINTR},
}};

// An Op without an entry here gets an empty name from op_name, and format_rule would then write an
// op= that parse_rule refuses.
constexpr std::array<std::pair<std::string_view, Op>, 8> kOpNames{{
    {"open", Op::open},
    {"read", Op::read},
    {"write", Op::write},
    {"fsync", Op::fsync},
    {"close", Op::close},
    {"rename", Op::rename},
    {"unlink", Op::unlink},
    {"fsyncdir", Op::fsyncdir},
}};

std::string known_ops() {
  std::string list;
  for (const auto& [name, op] : kOpNames) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

std::string known_errnos() {
  std::string list;
  for (const auto& [name, error] : kErrnoNames) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

// Takes the whole text or nothing. from_chars stops at the first foreign character, so "5ms" is
// refused for its rest; "-1", "+1" and values beyond 64 bits are refused too.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || problem != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Applies one key=value field to the rule, or says what is wrong with it.
std::optional<std::string> apply_field(Rule& rule, std::string_view key, std::string_view value,
                                       bool& has_op) {
  if (key == "op") {
    const auto op = op_from_name(value);
    if (!op) return "unknown operation '" + std::string(value) + "'; expected one of " + known_ops();
    rule.op = *op;
    // Rule::op defaults to open, so the rule alone cannot show that op= was missing; parse_rule
    // asks this flag instead.
    has_op = true;
  } else if (key == "times") {
    if (value != "once" && value != "always") {
      return "times must be once or always, not '" + std::string(value) + "'";
    }
    rule.times = value == "once" ? Times::once : Times::always;
  } else if (key == "error") {
    const auto error = errno_from_name(value);
    if (!error) return "unknown error '" + std::string(value) + "'; expected one of " + known_errnos();
    rule.error = error;
  } else if (key == "delay") {
    const auto ms = parse_count(value);
    if (!ms) return "delay must be a whole number of milliseconds, not '" + std::string(value) + "'";
    rule.delay = std::chrono::milliseconds(*ms);
  } else if (key == "at") {
    const auto offset = parse_count(value);
    if (!offset) return "at must be a file offset in bytes, not '" + std::string(value) + "'";
    rule.at = offset;
  } else if (key == "names") {
    // Names::any has no spelling: leaving the field out means it, which is also how format_rule
    // writes it.
    if (value != "fat") return "names must be fat, not '" + std::string(value) + "'";
    rule.names = Names::fat;
  } else {
    return "unknown field '" + std::string(key) + "'";
  }
  return std::nullopt;
}

}  // namespace

Rule Rule::fail(Op op, std::string path, int error) {
  Rule rule;
  rule.op = op;
  rule.path = std::move(path);
  rule.error = error;
  return rule;
}

Rule Rule::slow(Op op, std::string path, std::chrono::milliseconds delay) {
  Rule rule;
  rule.op = op;
  rule.path = std::move(path);
  rule.delay = delay;
  return rule;
}

Rule Rule::short_write(std::string path, std::uint64_t at) {
  Rule rule;
  rule.op = Op::write;
  rule.path = std::move(path);
  rule.at = at;
  return rule;
}

Rule Rule::vanish_on(Op op, std::string path) {
  Rule rule = fail(op, std::move(path), EIO);
  rule.vanish = true;
  return rule;
}

// The "*" lets every path through the path test, so the name being made alone decides whether the
// rule fires.
Rule Rule::fat_names(Op op) {
  Rule rule = fail(op, "*", EINVAL);
  rule.names = Names::fat;
  return rule;
}

bool fat_refuses(std::string_view name) {
  // The characters are ASCII, so a byte of a UTF-8 character elsewhere in the name never matches.
  return std::any_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos;
  });
}

// Changes a copy, as the two modifiers below do, so calls can be chained and the original rule
// stays as it was.
Rule Rule::once() const {
  Rule rule = *this;
  rule.times = Times::once;
  return rule;
}

// With from_offset(17) on a write rule that fails with ENOSPC, a write of 10 bytes at offset 10
// stores 7 bytes and then fails.
Rule Rule::from_offset(std::uint64_t offset) const {
  Rule rule = *this;
  rule.at = offset;
  return rule;
}

Rule Rule::with_error(int error) const {
  Rule rule = *this;
  rule.error = error;
  return rule;
}

std::optional<int> errno_from_name(std::string_view name) {
  for (const auto& [known, error] : kErrnoNames) {
    if (known == name) return error;
  }
  return std::nullopt;
}

std::string_view errno_name(int error) {
  for (const auto& [name, known] : kErrnoNames) {
    if (known == error) return name;
  }
  return {};
}

std::string_view op_name(Op op) {
  for (const auto& [name, known] : kOpNames) {
    if (known == op) return name;
  }
  return {};
}

std::optional<Op> op_from_name(std::string_view name) {
  for (const auto& [known, op] : kOpNames) {
    if (known == name) return op;
  }
  return std::nullopt;
}

// Apart from op, times and path, a field is written only when it is set: a write rule with ENOSPC,
// offset 17 and once gives "op=write times=once error=ENOSPC at=17 path=a b". The errno must be in
// kErrnoNames, or the text holds an empty error= that does not parse.
std::string format_rule(const Rule& rule) {
  std::string text = "op=" + std::string(op_name(rule.op));
  text += rule.times == Times::once ? " times=once" : " times=always";
  if (rule.error) text += " error=" + std::string(errno_name(*rule.error));
  if (rule.delay.count() > 0) text += " delay=" + std::to_string(rule.delay.count());
  // Tests presence, not value: at=0 is a real rule, for a write that stores nothing.
  if (rule.at) text += " at=" + std::to_string(*rule.at);
  if (rule.vanish) text += " vanish";
  if (rule.names == Names::fat) text += " names=fat";
  return text + " path=" + rule.path;
}

std::optional<std::string> check_rule_path(std::string_view path) {
  if (path.empty()) return "the path is empty";
  // Only a lone "*" is a wildcard. Within a longer path it is an ordinary character, since the
  // rule book compares whole strings.
  if (path == "." || path == "*") return std::nullopt;
  if (path.front() == '/') return "the path must be relative to the mount root: '" + std::string(path) + "'";
  if (path.find('\0') != std::string_view::npos || path.find('\n') != std::string_view::npos) {
    return "the path holds a NUL or a line break";
  }
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") {
      return "the path may not hold empty, '.' or '..' parts: '" + std::string(path) + "'";
    }
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // "dir/" leaves nothing after its slash, so the loop would end and accept it without this
    // test. "a//b" is caught above instead, as an empty part in the second round.
    if (slash != std::string_view::npos && rest.empty())
      return "the path ends in '/': '" + std::string(path) + "'";
  }
  return std::nullopt;
}

// A repeated field overwrites the earlier one. Two spaces in a row make an empty field, which is
// refused for having no value.
std::variant<Rule, std::string> parse_rule(std::string_view text) {
  Rule rule;
  bool has_op = false;
  bool has_path = false;
  while (!text.empty()) {
    const auto space = text.find(' ');
    std::string_view field = text.substr(0, space);
    const auto equals = field.find('=');
    const std::string_view key = field.substr(0, equals);
    // `field` ends at the first space, so for "path=a b" it holds only "path=a"; the path is
    // therefore cut from `text`.
    if (key == "path") {
      // The path runs to the end of the line.
      rule.path = std::string(text.substr(equals + 1));
      has_path = true;
      break;
    }
    if (key == "vanish") {
      if (equals != std::string_view::npos) return std::string("vanish takes no value");
      rule.vanish = true;
    } else {
      if (equals == std::string_view::npos) return "field '" + std::string(field) + "' has no value";
      if (auto problem = apply_field(rule, key, field.substr(equals + 1), has_op)) return *problem;
    }
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  }
  if (!has_op) return std::string("a rule needs op=");
  if (!has_path) return std::string("a rule needs path= (last)");
  if (auto problem = check_rule_path(rule.path)) return *problem;
  // Only opens and renames tell the rule book which name they make, so on another operation such a
  // rule could never fire.
  if (rule.names != Names::any && rule.op != Op::open && rule.op != Op::rename) {
    return std::string("names= applies to open (create, mkdir) and rename only");
  }
  // delay=0 counts as no effect, while at=0 counts as one.
  if (!rule.error && rule.delay.count() == 0 && !rule.at && !rule.vanish) {
    return std::string("a rule needs an effect: error=, delay=, at= or vanish");
  }
  if (rule.at && rule.op != Op::write) return std::string("at= applies to writes only");
  return rule;
}

}  // namespace veltrana::faultfs
