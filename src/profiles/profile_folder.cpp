#include "profile_folder.hpp"

#include <string>

#include "profiles/profile_store.hpp"
#include "support/host_system.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"

namespace veltrana::profiles {
namespace detail {

Status check_profile_id(std::string_view profile_id) {
  if (auto nul = check_free_of_nul(profile_id, N_("The profile id contains a NUL character.")); !nul)
    return nul;
  // Ids the store makes or lists are UTF-8; other bytes could not travel back to the page as JSON text.
  if (profile_id.empty() || profile_id.find_first_of(path_separators()) != std::string_view::npos ||
      !is_valid_utf8(profile_id)) {
    return fail(_("Invalid profile id: {id}", {{"id", utf8_lossy(profile_id)}}));
  }
  return done;
}

}  // namespace detail

Expected<std::string> profiles_root(std::string_view device_id) {
  // A missing home is told before a wrong id, as it always was.
  if (auto home = home_folder(); !home) return home.failure();
  if (auto checked = detail::check_device_id(device_id); !checked) return checked.failure();
  return application_folder(
      "profiles/" + std::string(device_id),
      N_("The profile folder {path} is not a folder. Move that file away, then try again."));
}

}  // namespace veltrana::profiles
