// The profile folder as outside input: a meta file with any bytes, and a folder holding files with any
// names. The meta reader must give back a display name only for a well-formed {"displayName": "..."}, and
// the listing must turn every name into valid UTF-8 text the bridge can send.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "common/fixtures.hpp"
#include "fuzz_support.hpp"
#include "profiles/profile_meta.hpp"
#include "profiles/profile_store.hpp"
#include "support/text.hpp"

namespace {

using namespace veltrana;

void check_meta_reader(std::string_view bytes) {
  const auto name = profiles::detail::display_name_from_meta(bytes);
  if (!name) return;
  fuzz::require(is_valid_utf8(*name), "a display name from a meta file is not UTF-8");
  // What the reader accepts, the writer writes back so that it reads the same.
  const auto again = profiles::detail::display_name_from_meta(profiles::detail::meta_file_text(*name));
  fuzz::require(again && *again == *name, "a display name does not survive its own meta file");
}

void write_file_at(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const auto written = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fixtures::TempHome home;
  static const std::string folder = [] {
    auto root = profiles::profiles_root("r7350");
    fuzz::require(root.has_value(), "no profile folder");
    return root.value();
  }();

  // The first piece is a meta file; each further piece names a file in the folder, and the profiles
  // among them get that meta file, so the listing reads it for them.
  const auto pieces = fuzz::split(fuzz::as_text(data, size), '\n');
  check_meta_reader(pieces.front());
  for (std::size_t i = 1; i < pieces.size() && i <= 32; ++i) {
    std::string name(pieces[i].substr(0, 255));
    if (name.empty() || contains_nul(name) || name.find('/') != std::string::npos || name == "." ||
        name == "..") {
      continue;
    }
    write_file_at(folder + "/" + name, "");
    if (name.ends_with(".txt") && name.size() + 6 <= 255) {
      write_file_at(folder + "/" + name.substr(0, name.size() - 4) + ".meta.json", pieces.front());
    }
  }

  const auto listed = profiles::list_profiles("r7350");
  fuzz::require(listed.has_value(), "the listing failed on a readable folder");
  for (const auto& info : listed.value()) {
    fuzz::require(is_valid_utf8(info.id) && is_valid_utf8(info.display_name) && is_valid_utf8(info.path),
                  "a listed profile carries text that is not UTF-8");
    // The bridge sends the record as JSON text: that must not throw.
    [[maybe_unused]] const auto text = profiles::to_json(info).dump();
    const auto loaded = profiles::load_profile("r7350", info.id);
    (void)loaded;
  }
  fuzz::empty_folder(folder);
  return 0;
}
