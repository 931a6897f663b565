#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

// Where the program keeps the user's files: folders under "<home>/Library/Application Support/
// VeltranaConfig", one per kind of record (profiles, the receipts of writes), each resolved the same way.
namespace veltrana {

// C interfaces stop at a NUL byte and would store or open something else than was sent. `refusal` is the
// sentence that names the value for the user, marked with N_() ("The display name contains a NUL
// character.").
Status check_free_of_nul(std::string_view value, const char* refusal);

// A device id names one file or folder inside a store's folder: one plain path component, free of NUL.
Status check_device_id(std::string_view device_id);

// The home folder from the environment: HOME, else USERPROFILE. A variable set to the empty string
// counts as not set. The home must be an existing folder named by an absolute path; anything else is
// refused with a sentence, so that nothing lands in the working folder and no home is ever made.
Expected<std::string> home_folder();

// Each folder of `relative` ("a/b/c") below the existing folder `base`, one level at a time, with the
// platform's default permissions; a folder already there is fine. Nothing above `base` is made.
Status create_folders_below(const std::string& base, std::string_view relative);

// "<home>/Library/Application Support/VeltranaConfig/<relative>", created below the home with every
// missing folder between.
// Something other than a folder in its place is refused with `not_a_folder`, a sentence marked with N_()
// that names the folder's `{path}` ("The profile folder {path} is not a folder. Move that file away, then
// try again.").
Expected<std::string> application_folder(std::string_view relative, const char* not_a_folder);

// One store's folder of per-device files (the receipts of writes, the loggers' tags), opened for the
// operations relative to it.
struct DeviceStoreFolder {
  std::string path;
  UniqueFd fd;
};

// The application folder `relative` (refused with `not_a_folder` as above), opened, for files named by
// `device_id`. A missing home is told before a wrong id, as for the profile folder.
Expected<DeviceStoreFolder> open_device_store_folder(std::string_view device_id, std::string_view relative,
                                                     const char* not_a_folder);

}  // namespace veltrana
