#pragma once

// The file-open dialog as the page asks for it: {"options": {"multiple": bool, "filters":
// [{"name": "Config", "extensions": ["txt"]}], "defaultPath": "/media/…/R-7350"}}. Host-neutral; each
// backend shows its own dialog.

#include <string>
#include <string_view>
#include <vector>

#include "shell/request.hpp"
#include "support/result.hpp"

namespace veltrana::shell {

inline constexpr std::string_view open_dialog_command = "plugin:dialog|open";

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // shell glob patterns, e.g. "*.[tT][xX][tT]"
};

struct OpenDialogOptions {
  bool multiple = false;
  std::vector<FileFilter> filters;
  // The folder the dialog opens in, e.g. the logger's drive; empty for the dialog's own choice. Only
  // an absolute path is kept: a relative one would depend on the program's working directory.
  std::string start_folder;
};

// Missing keys take their defaults (one file, no filter); keys of the wrong type are refused with a
// sentence for the page.
Expected<OpenDialogOptions> parse_open_dialog_options(const CommandPayload& payload);

// The glob pattern for one file name extension, without regard to ASCII case, since files from the
// logger's drive are often named in capitals ("CONFIG.TXT"). "*" stands for every file.
std::string extension_pattern(std::string_view extension);

}  // namespace veltrana::shell
