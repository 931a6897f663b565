#include "support/sha256.hpp"

#include <glib.h>

namespace veltrana {

std::string sha256_hex(std::string_view bytes) {
  g_autoptr(GChecksum) checksum = g_checksum_new(G_CHECKSUM_SHA256);
  // A string_view's size never passes PTRDIFF_MAX, so it fits GLib's signed length.
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                    static_cast<gssize>(bytes.size()));
  return g_checksum_get_string(checksum);
}

}  // namespace veltrana
