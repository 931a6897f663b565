#pragma once

// The file dialogs as the page asks for them. Open: {"options": {"multiple": bool, "directory": bool,
// "filters":
// [{"name": "Config", "extensions": ["txt"]}], "defaultPath": "/media/…/R-7350"}}. Save: {"options":
// {"defaultPath": "/home/ana/CONFIG.TXT", "filters": [...], "title": "Export"}}. Host-neutral; each
// backend shows its own dialog.

#include <string>
#include <string_view>
#include <vector>

#include "schema/bridge_schema.hpp"
#include "shell/request.hpp"
#include "support/result.hpp"

namespace veltrana::shell {

inline constexpr std::string_view open_dialog_command = schema::shell_request::open_dialog;
inline constexpr std::string_view save_dialog_command = schema::shell_request::save_dialog;

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // shell glob patterns, e.g. "*.[tT][xX][tT]"
};

struct OpenDialogOptions {
  bool multiple = false;
  bool folder = false;  // a folder is chosen rather than a file ("directory"); the filters do not apply

  std::vector<FileFilter> filters;
  // The folder the dialog opens in, e.g. the logger's drive; empty for the dialog's own choice. Only
  // an absolute path is kept: a relative one would depend on the program's working directory.
  std::string start_folder;
};

struct SaveDialogOptions {
  std::vector<FileFilter> filters;
  std::string title;  // empty for the backend's own
  // Where the dialog starts, both from `defaultPath`: "/home/ana/CONFIG.TXT" starts in /home/ana with the
  // name CONFIG.TXT filled in, "/home/ana/" in that folder with no name, and a relative "CONFIG.TXT"
  // with the name alone, for the same reason the open dialog keeps only an absolute folder. An absolute
  // path that turns out to be a folder when the dialog opens is taken as that folder.
  std::string start_folder;
  std::string file_name;
};

// Missing keys take their defaults (one file, no filter); keys of the wrong type are refused with a
// sentence for the page.
Expected<OpenDialogOptions> parse_open_dialog_options(const CommandPayload& payload);
Expected<SaveDialogOptions> parse_save_dialog_options(const CommandPayload& payload);

// The glob pattern for one file name extension, without regard to ASCII case, since files from the
// logger's drive are often named in capitals ("CONFIG.TXT"). "*" stands for every file.
std::string extension_pattern(std::string_view extension);

}  // namespace veltrana::shell
