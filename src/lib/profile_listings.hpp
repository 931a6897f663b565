#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/profile_store.hpp"
#include "support/result.hpp"

namespace veltrana {

// The window reads a long profile list in parts, so that no single reply (its text, its way to the page,
// its parsing there) holds the page for longer than a frame; listing the folder again for every part
// would read every meta file again. The listing the page reads is kept here, one at a time, for as long
// as the page may still ask for a part of it.
class ProfileListings {
 public:
  // The records [from, from + count) of the listing the page named `listing`. From 0 the folder is listed
  // anew, and the records replace any listing kept before; a later part comes from the records kept for
  // that same device and name, and fails with the user's sentence when they are no longer kept. The
  // records are let go once a part comes back shorter than asked: the page has seen the end.
  Expected<std::vector<profiles::ProfileInfo>> part(std::string_view device_id, std::string_view listing,
                                                    std::size_t from, std::size_t count);

 private:
  struct Kept {
    std::string device_id;
    std::string listing;
    std::vector<profiles::ProfileInfo> profiles;
  };

  std::mutex mutex_;
  std::optional<Kept> kept_;
};

}  // namespace veltrana
