#pragma once

#include <string>
#include <utility>
#include <variant>

namespace veltrana {

// The one error form of the native side: a sentence meant for the user, shown unchanged.
struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

// An operation's outcome: its value, or the Failure that tells the user why there is none. An operation
// whose callers must tell failures apart names its own error type, which carries the sentence as
// `message` too.
template <class T, class E = Failure>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(E failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& failure() const { return std::get<1>(state_); }
  const std::string& error() const { return failure().message; }

 private:
  std::variant<T, E> state_;
};

// Success without a value.
struct Done {
  friend bool operator==(Done, Done) = default;
};
inline constexpr Done done{};
using Status = Expected<Done>;

}  // namespace veltrana
