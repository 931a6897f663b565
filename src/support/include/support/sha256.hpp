#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace veltrana {

// The SHA-256 digest of the bytes as 64 lower-case hex digits (Nettle's, on every host).
std::string sha256_hex(std::string_view bytes);

// The same digest of bytes that come in blocks (a file larger than memory should hold at once).
class Sha256 {
 public:
  Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();
  void update(std::string_view bytes);
  // The digest of everything so far: called once, at the end.
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace veltrana
