/*
 * Checks, repairs, measures, cuts and converts UTF-8 text. The scans step through the bytes with
 * decodeAt, whose length is at least 1 even for ill-formed input, so they always advance. Repair
 * and escaping share one rewriting loop and differ in what they append for a bad subpart.
 * Conversion from UTF-16 joins surrogate pairs and leaves the encoding to appendUtf8.
 */
#include "compiler/base/Utf8.h"

#include <cstring>

namespace zolv::utf8 {

std::size_t firstInvalidOffset(std::string_view text) {
  const auto *data = reinterpret_cast<const unsigned char *>(text.data());
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at < size) {
    // Eight ASCII bytes at a time.
    while (at + 8 <= size) {
      std::uint64_t word;
      // Copying avoids an unaligned read through a cast pointer.
      std::memcpy(&word, data + at, 8);
      // The mask holds the top bit of each byte, so the test does not depend on byte order.
      if ((word & 0x8080808080808080ULL) != 0) break;
      at += 8;
    }
    if (at >= size) break;
    if (data[at] < 0x80) {
      ++at;
      continue;
    }
    const Character character = decodeAt(text, at);
    if (!character.wellFormed) return at;
    at += character.length;
  }
  return std::string_view::npos;
}

std::size_t reportedErrorOffset(std::string_view text) {
  const std::size_t start = firstInvalidOffset(text);
  if (start == std::string_view::npos) return start;
  const std::size_t announced = sequenceLength(static_cast<unsigned char>(text[start]));
  for (std::size_t k = 1; k < announced && start + k < text.size(); ++k) {
    // E2 41 yields the offset of 41. For ED A0 80 both followers are continuation bytes, so the
    // lead's offset is returned.
    if (!isContinuationByte(static_cast<unsigned char>(text[start + k]))) return start + k;
  }
  return start;
}

namespace {

// The text with its well-formed sequences copied and each maximal ill-formed
// subpart passed to appendInvalid.
template <class AppendInvalid>
std::string rewriteIllFormed(std::string_view text, AppendInvalid appendInvalid) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Character character = decodeAt(text, at);
    if (character.wellFormed) {
      out.append(text.substr(at, character.length));
    } else {
      appendInvalid(out, text.substr(at, character.length));
    }
    at += character.length;
  }
  return out;
}

} // namespace

std::string withReplacements(std::string_view text) {
  return rewriteIllFormed(text, [](std::string &out, std::string_view) { out.append(kReplacementBytes); });
}

std::string withEscapedInvalidBytes(std::string_view text) {
  return rewriteIllFormed(text, [](std::string &out, std::string_view subpart) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : subpart) {
      const auto byte = static_cast<unsigned char>(c);
      out.append("\\x").append(1, digits[byte >> 4]).append(1, digits[byte & 0xF]);
    }
  });
}

void appendUtf8(std::string &out, char32_t codePoint) {
  // Replaced before the length is chosen, so D800 comes out as the three bytes EF BF BD.
  if (!isScalarValue(codePoint)) codePoint = kReplacementCharacter;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    // U+20AC gives 2, 2 and 2C as its bit groups, hence E2 82 AC.
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

std::size_t utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Character character = decodeAt(text, at);
    units += utf16Units(character);
    at += character.length;
  }
  return units;
}

std::string fromUtf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600 in hex.
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(units[i + 1]) - 0xDC00));
      ++i;
    } else {
      appendUtf8(out, unit); // a lone surrogate is no scalar value: U+FFFD
    }
  }
  return out;
}

std::size_t prefixLengthWithin(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  std::size_t at = 0;
  while (at < limit) {
    const Character character = decodeAt(text, at);
    // With C3 A9 and a limit of 1 the character does not fit and the result is 0.
    if (at + character.length > limit) break;
    at += character.length;
  }
  return at;
}

std::size_t lengthWithoutCutSequence(std::string_view text) {
  // A cut sequence is at most three bytes long: look back that far for its lead.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const std::size_t at = size - back;
    const auto byte = static_cast<unsigned char>(text[at]);
    // Three continuation bytes in a row end the search, and the whole text is kept.
    if (isContinuationByte(byte)) continue;
    const Character character = decodeAt(text, at);
    // Ill-formed only because the end came first: every byte there fits.
    return !character.wellFormed && at + character.length == size && sequenceLength(byte) > back ? at : size;
  }
  return size;
}

} // namespace zolv::utf8
