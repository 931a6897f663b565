#pragma once

// The one symbol the window module exports, and its file name beside the program.

// Runs the window until the application ends; the program exits with its value.
extern "C" int veltrana_open_window();

namespace veltrana {
// Set by the build: the automation flavour loads its own module.
inline constexpr const char* window_module_name = VELTRANA_WINDOW_MODULE;
inline constexpr const char* window_module_entry = "veltrana_open_window";
}  // namespace veltrana
