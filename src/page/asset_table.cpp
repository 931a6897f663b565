/*
 * Turns a request path into a file of a packed table, ready to send. The path is first normalized,
 * then tried against the table under a series of keys, and the file found is copied out or
 * decompressed according to its encoding. MIME type and policy header follow from the key that
 * matched, not from the path requested, since a fallback may have chosen another file. No state is
 * kept between calls.
 */
#include "page/asset_table.hpp"

#include <brotli/decode.h>

#include <cstddef>
#include <memory>
#include <utility>

#include "support/text.hpp"
#include "support/translate.hpp"

namespace veltrana {
namespace detail {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%2F" gives 2 * 16 + 15 = 47, a "/". The result is not decoded again, so "%2541" ends as
        // "%41".
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return bytes;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::string normalize_request_path(std::string_view request_path) {
  // Runs before decoding, so a trailing "%2F" is not removed here. "/" becomes empty and so
  // "index.html"; "/a%20b/" becomes "a b".
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = utf8_lossy(percent_decode(request_path));
  if (path.empty()) return "index.html";
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

Expected<std::string> brotli_decompress(std::span<const std::uint8_t> packed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return fail(_("out of memory while decompressing a page file"));

  std::string output;
  const std::uint8_t* next_in = packed.data();
  std::size_t available_in = packed.size();
  // The decoder keeps its place between rounds and advances next_in and available_in itself; only
  // the output buffer is renewed.
  for (;;) {
    std::uint8_t chunk[16384];
    std::uint8_t* next_out = chunk;
    std::size_t available_out = sizeof chunk;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                     &available_out, &next_out, nullptr);
    // Appended before the result is looked at, because the round that reports success can also
    // deliver the last bytes.
    output.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // The whole input was handed over at the start, so a wish for more means that the data is
      // cut short.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return fail(_("a page file ends before its compressed data does"));
      case BROTLI_DECODER_RESULT_ERROR:
        return fail(std::string("a page file is not valid Brotli data: ") +
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
  }
}

}  // namespace detail

namespace {

const PackedAsset* find_file(const AssetTable& table, std::string_view key) {
  for (const PackedAsset& file : table.files) {
    if (file.path == key) return &file;
  }
  return nullptr;
}

const PackedAsset* lookup(const AssetTable& table, const std::string& path) {
  const std::string key = "/" + path;
  // The order decides which file wins: "help" tries "/help", "/help.html", "/help/index.html" and
  // last "/index.html". An unknown path therefore gets the start document, and null is returned
  // only when the table lacks that too.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (const PackedAsset* file = find_file(table, candidate)) return file;
  }
  return nullptr;
}

std::string mime_type_of(std::string_view key) {
  if (key.ends_with(".html")) return "text/html";
  if (key.ends_with(".js")) return "text/javascript";
  if (key.ends_with(".css")) return "text/css";
  return "application/octet-stream";
}

}  // namespace

Expected<ServedAsset, AssetFailure> serve_asset(const AssetTable& table, std::span<const CspDirective> policy,
                                                std::string_view request_path) {
  const std::string path = detail::normalize_request_path(request_path);
  const PackedAsset* file = lookup(table, path);
  if (file == nullptr) return AssetFailure{AssetFailure::Kind::not_found, "asset not found: " + path};

  Expected<std::string> body =
      file->encoding == AssetEncoding::stored
          ? Expected<std::string>(
                std::string(reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size()))
          : detail::brotli_decompress(file->bytes);
  if (!body) {
    return AssetFailure{AssetFailure::Kind::damaged, std::string(file->path) + ": " + body.error()};
  }

  ServedAsset served{std::string(file->path), mime_type_of(file->path), std::move(body).value(), {}};
  // Tests the key served, so a request for "help" answered by "/help.html" still carries the
  // policy.
  if (file->path.ends_with(".html")) {
    served.content_security_policy = content_security_policy_header(policy, table.script_hashes);
  }
  return served;
}

}  // namespace veltrana
