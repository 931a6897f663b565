/*
 * Serves a profile list in parts from one kept snapshot, so later parts match the first even if
 * the folder changes meanwhile. A part from 0 must come first. The mutex guards only the snapshot,
 * not the folder read.
 */
#include "profile_listings.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "support/translate.hpp"

namespace veltrana {

Expected<std::vector<profiles::ProfileInfo>> ProfileListings::part(std::string_view device_id,
                                                                   std::string_view listing, std::size_t from,
                                                                   std::size_t count) {
  std::optional<std::vector<profiles::ProfileInfo>> fresh;
  if (from == 0) {
    // Outside the lock: the folder of a long list takes a while to read.
    auto listed = profiles::list_profiles(device_id);
    // Returning before the lock leaves the previously kept records untouched.
    if (!listed) return listed.failure();
    fresh = std::move(listed.value());
  }
  const std::lock_guard lock(mutex_);
  if (fresh) {
    kept_ = Kept{std::string(device_id), std::string(listing), std::move(*fresh)};
  } else if (!kept_ || kept_->device_id != device_id || kept_->listing != listing) {
    return fail(_("The profile list changed while it was read. List the profiles again."));
  }
  std::vector<profiles::ProfileInfo>& profiles = kept_->profiles;
  const std::size_t begin = std::min(from, profiles.size());
  // Compared with what remains, because from + count could wrap around for a huge count.
  const std::size_t end = begin + std::min(count, profiles.size() - begin);
  const auto first = std::next(profiles.begin(), static_cast<std::ptrdiff_t>(begin));
  const auto last = std::next(profiles.begin(), static_cast<std::ptrdiff_t>(end));
  // With 200 records in parts of 100, two full parts leave the snapshot kept; a third, from 200,
  // is empty and drops it.
  if (end - begin == count) return std::vector<profiles::ProfileInfo>(first, last);
  // The last part: the records go with it.
  std::vector<profiles::ProfileInfo> answer(std::make_move_iterator(first), std::make_move_iterator(last));
  kept_.reset();
  return answer;
}

}  // namespace veltrana
