#pragma once

// The one symbol the window module exports, its file name beside the program, and where the installed
// program's module is.

// Runs the window until the application ends; the program exits with its value.
extern "C" int veltrana_open_window();

namespace veltrana {
// Set by the build: the automation flavour loads its own module.
inline constexpr const char* window_module_name = VELTRANA_WINDOW_MODULE;
inline constexpr const char* window_module_entry = "veltrana_open_window";
// Set by the build from the install prefix it was configured with: the one place the program takes its
// module from when it cannot tell where its own file is.
inline constexpr const char* installed_window_module = VELTRANA_INSTALLED_WINDOW_MODULE;
// The installed catalogues (share/locale under the prefix), and the same folder as a path from the
// installed program's folder.
inline constexpr const char* installed_translations = VELTRANA_INSTALLED_TRANSLATIONS;
inline constexpr const char* installed_translations_from_program =
    VELTRANA_INSTALLED_TRANSLATIONS_FROM_PROGRAM;
}  // namespace veltrana
