#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

// Where the program keeps the user's files: folders under "<home>/Library/Application Support/
// VeltranaConfig", one per kind of record (profiles, the receipts of writes), each resolved the same way.
namespace veltrana {

// C interfaces stop at a NUL byte and would store or open something else than was sent. `what` names the
// value for the user, e.g. "display name".
Status check_free_of_nul(std::string_view value, std::string_view what);

// A device id names one file or folder inside a store's folder: one plain path component, free of NUL.
Status check_device_id(std::string_view device_id);

// The home folder from the environment: HOME, else USERPROFILE. A variable set to the empty string
// counts as not set, so nothing lands in a folder relative to the working directory.
Expected<std::string> home_folder();

// mkdir -p with the platform's default permissions; an existing folder is fine.
Status create_folder_tree(const std::string& path);

// "<home>/Library/Application Support/VeltranaConfig/<relative>", created with every missing parent.
// Something other than a folder in its place is refused with a sentence that names the path and calls
// the folder `what` ("The profile folder /home/a/... is not a folder. Move that file away, then try
// again.").
Expected<std::string> application_folder(std::string_view relative, std::string_view what);

}  // namespace veltrana
