#pragma once

namespace veltrana {

// Puts the application together (the window shell with its menu, the file-open dialog, the command
// dispatcher, the built-in manifest and the packaged page) and runs it until its window is closed.
// A failure to start prints one line on standard error and ends the process with status 101.
void run();

}  // namespace veltrana
