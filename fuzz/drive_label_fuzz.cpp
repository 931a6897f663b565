// The mount roots as outside input: entries with any names, folders and plain files. Only a folder whose
// name, trimmed of white space, equals "R-7350" with ASCII letters folded may count as the drive, and the
// volume record must always be text the bridge can send.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "common/fixtures.hpp"
#include "fuzz_support.hpp"
#include "support/ascii.hpp"
#include "support/text.hpp"
#include "volume/host_macos.hpp"
#include "volume/volume_service.hpp"

using namespace veltrana;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fixtures::ScratchDir root;
  const std::string root_text = root.path().string();

  // Each piece names one entry; a first byte below 0x20 makes it a plain file instead of a folder.
  const auto pieces = fuzz::split(fuzz::as_text(data, size), '\n');
  for (std::size_t i = 0; i < pieces.size() && i < 32; ++i) {
    std::string_view piece = pieces[i];
    const bool as_file = !piece.empty() && static_cast<unsigned char>(piece.front()) < 0x08;
    if (as_file) piece.remove_prefix(1);
    const std::string name(piece.substr(0, 255));
    if (name.empty() || contains_nul(name) || name.find('/') != std::string::npos || name == "." ||
        name == "..") {
      continue;
    }
    const std::string path = root_text + "/" + name;
    if (as_file) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    } else {
      ::mkdir(path.c_str(), 0755);
    }
  }

  // Every folder counts here (the rule of a root that holds only mounts), so that the name alone decides.
  const volume::VolumeHost host = volume::macos_host({root.path()});
  const auto matches = volume::find_all_matching_volumes("R-7350", host.shape());
  for (const auto& match : matches) {
    const std::string name = utf8_lossy(match.filename().native());
    fuzz::require(equal_ignoring_ascii_case(trim_unicode_white_space(name), "R-7350"),
                  "a drive matched whose name is not the label");
    struct stat status {};
    fuzz::require(::stat(match.c_str(), &status) == 0 && S_ISDIR(status.st_mode),
                  "a drive matched that is no folder");
  }
  const auto info = volume::find_device_volume("r7350", host);
  fuzz::require(info.has_value(), "the search failed for the known device");
  fuzz::require(info->match_count == matches.size(), "the record counts other drives than the search");
  if (info->path) fuzz::require(is_valid_utf8(*info->path), "the drive's path is not UTF-8");
  [[maybe_unused]] const auto text = volume::to_json(info.value()).dump();
  fuzz::empty_folder(root_text);
  return 0;
}
