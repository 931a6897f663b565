// The window's half of the program: GTK, WebKitGTK and the packaged page. It is a module of its own so
// that a command-line run never loads those libraries; the program loads it only to open the window.
#include "lib/run.hpp"
#include "main/window_module.hpp"

extern "C" int veltrana_open_window() {
  veltrana::run();
  return 0;
}
