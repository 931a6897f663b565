/*
 * Checks, repairs, trims and lower-cases UTF-8 text. decode_step does the byte-level work:
 * validation stops at its first bad step, the lossy conversion replaces that step and goes on, and
 * trimming decodes one code point at a time from either end. Lower-casing takes another way,
 * through ICU and UTF-16. No state is kept between calls.
 */
#include "support/text.hpp"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

namespace veltrana {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

// The length of the sequence a lead byte announces, and the range its second byte must lie in.
struct LeadByte {
  std::size_t length;
  unsigned char second_min;
  unsigned char second_max;
};

// The second-byte range is where bad sequences that look well-formed are caught. After 0xE0 it
// starts at 0xA0, because E0 80..9F would be an overlong form of something below U+0800; after
// 0xED it ends at 0x9F, which keeps the surrogates out; after 0xF4 it ends at 0x8F, the limit of
// U+10FFFF. Bytes 0x80..0xC1 and 0xF5..0xFF cannot start a sequence.
std::optional<LeadByte> classify_lead(unsigned char byte) {
  if (byte < 0x80) return LeadByte{1, 0, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return LeadByte{2, 0x80, 0xBF};
  if (byte == 0xE0) return LeadByte{3, 0xA0, 0xBF};
  if ((byte >= 0xE1 && byte <= 0xEC) || byte == 0xEE || byte == 0xEF) return LeadByte{3, 0x80, 0xBF};
  if (byte == 0xED) return LeadByte{3, 0x80, 0x9F};
  if (byte == 0xF0) return LeadByte{4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return LeadByte{4, 0x80, 0xBF};
  if (byte == 0xF4) return LeadByte{4, 0x80, 0x8F};
  return std::nullopt;
}

// Either a decoded code point, or the length of the maximal ill-formed subpart to replace.
struct Step {
  bool valid;
  char32_t code_point;
  std::size_t length;
};

// Needs at least one byte, so callers test for empty first. The returned length is never 0, which
// is what lets the loops that remove it from the front come to an end.
Step decode_step(std::string_view bytes) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  const auto lead = classify_lead(first);
  if (!lead) return {false, 0, 1};
  if (lead->length == 1) return {true, first, 1};
  // Keeps the payload bits of the lead byte: the mask is 0x1F for length 2, 0x0F for 3 and 0x07
  // for 4.
  char32_t code_point = first & (0xFF >> (lead->length + 1));
  for (std::size_t i = 1; i < lead->length; ++i) {
    if (i >= bytes.size()) return {false, 0, i};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const unsigned char low = i == 1 ? lead->second_min : 0x80;
    const unsigned char high = i == 1 ? lead->second_max : 0xBF;
    // The offending byte is not counted, since it may start a character of its own: in E2 82 41
    // the step fails at i = 2 with length 2, and the "A" is decoded next.
    if (byte < low || byte > high) return {false, 0, i};
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return {true, code_point, lead->length};
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The length of the last code point of valid UTF-8 text.
std::size_t last_code_point_length(std::string_view text) {
  std::size_t length = 1;
  // Steps back over continuation bytes (10xxxxxx) to the lead byte: for "é" (C3 A9) A9 is passed,
  // C3 stops the walk and the length is 2. The text must not be empty.
  while (length < text.size() && (static_cast<unsigned char>(text[text.size() - length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

}  // namespace

std::optional<DecodedCodePoint> decode_utf8(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const Step step = decode_step(bytes);
  if (!step.valid) return std::nullopt;
  return DecodedCodePoint{step.code_point, step.length};
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const Step step = decode_step(bytes);
    if (!step.valid) return false;
    bytes.remove_prefix(step.length);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Step step = decode_step(bytes);
    if (step.valid) {
      out.append(bytes.substr(0, step.length));
    } else {
      append_utf8(out, replacement_character);
    }
    bytes.remove_prefix(step.length);
  }
  return out;
}

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = decode_utf8(text);
    if (!decoded || !is_unicode_white_space(decoded->code_point)) break;
    text.remove_prefix(decoded->length);
  }
  // Runs on what the first loop left, so text that is white space throughout is already empty here
  // and last_code_point_length is not called on it.
  while (!text.empty()) {
    const std::size_t length = last_code_point_length(text);
    const auto decoded = decode_utf8(text.substr(text.size() - length));
    if (!decoded || !is_unicode_white_space(decoded->code_point)) break;
    text.remove_suffix(length);
  }
  return text;
}

std::string to_lower_full(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t utf16_length = 0;
  // With no buffer ICU only reports the length needed and sets an overflow error. The status must
  // be reset before the next call, because ICU functions return at once when handed a failure.
  u_strFromUTF8(nullptr, 0, &utf16_length, text.data(), static_cast<int32_t>(text.size()), &status);
  status = U_ZERO_ERROR;
  std::vector<UChar> utf16(static_cast<std::size_t>(utf16_length) + 1);
  u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::string(text);

  // The root locale ("") gives the language-independent full mapping; no Turkish or Lithuanian rules.
  status = U_ZERO_ERROR;
  // Measured again, as lower-casing can change the length: "İ" is one UTF-16 unit and becomes two.
  const int32_t lower_length = u_strToLower(nullptr, 0, utf16.data(), utf16_length, "", &status);
  status = U_ZERO_ERROR;
  std::vector<UChar> lower(static_cast<std::size_t>(lower_length) + 1);
  u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), utf16.data(), utf16_length, "", &status);
  if (U_FAILURE(status)) return std::string(text);

  status = U_ZERO_ERROR;
  int32_t utf8_length = 0;
  u_strToUTF8(nullptr, 0, &utf8_length, lower.data(), lower_length, &status);
  status = U_ZERO_ERROR;
  // One byte more than the text, so that ICU has room for its terminating NUL; the resize below
  // takes it off again.
  std::string out(static_cast<std::size_t>(utf8_length) + 1, '\0');
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &utf8_length, lower.data(), lower_length,
              &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(utf8_length));
  return out;
}

}  // namespace veltrana
