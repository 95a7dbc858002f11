/*
 * Splits a loose font text into style words, a size and a family list, and answers questions about
 * the font from that split. The size, bold, italic and family functions each run readSpec afresh
 * and look at one part of its result, so they share no state and can be called in any order.
 * resolveFontFamily narrows the family list to one face name, and createFontForSpec joins the
 * answers to open a font.
 */
#include "runtime/lib/gui/text/FontSpec.h"

#include "platform/display/Fonts.h"
#include "runtime/lib/text/AsciiText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace zolv::runtime::gui::windows {

namespace {

bool isSpace(char byte) { return std::isspace(static_cast<unsigned char>(byte)) != 0; }

std::string lowered(std::string_view text) { return toLowerAscii(std::string(text)); }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A word of a font text: its bytes and where the text after it starts.
struct SpecWord {
  // A view into the font text, which must outlive the word.
  std::string_view text;
  // This offset lies just past the word's last byte, before any blank or comma, so readSpec can
  // cut the family list from it.
  std::size_t end = 0;
};

// The words of the text from `at` on, cut at blanks and commas.
std::vector<SpecWord> specWords(std::string_view text) {
  std::vector<SpecWord> words;
  std::size_t at = 0;
  while (at < text.size()) {
    if (isSpace(text[at]) || text[at] == ',') {
      ++at;
      continue;
    }
    std::size_t start = at;
    while (at < text.size() && !isSpace(text[at]) && text[at] != ',') ++at;
    words.push_back({text.substr(start, at - start), at});
  }
  return words;
}

// A size word: digits with an optional fraction (or a fraction alone),
// directly followed by "px" or "pt" and nothing else. Sets `value`.
bool readSizeWord(std::string_view word, double &value) {
  // The shortest size is one digit and a unit, such as "9px"; the check also keeps the two-byte
  // cut below in range.
  if (word.size() < 3) return false;
  std::string_view unit = word.substr(word.size() - 2);
  if (unit != "px" && unit != "pt") return false;
  std::string_view number = word.substr(0, word.size() - 2);
  std::size_t digits = 0;
  std::size_t dots = 0;
  for (char byte : number) {
    if (byte >= '0' && byte <= '9') {
      ++digits;
    } else if (byte == '.') {
      ++dots;
    } else {
      return false;
    }
  }
  // Refuses "14.px" and "1.2.3px" but takes ".5px". Testing the digit count first means back() is
  // not called on an empty number.
  if (digits == 0 || dots > 1 || number.back() == '.') return false;
  value = std::strtod(std::string(number).c_str(), nullptr);
  // A very long run of digits overflows to infinity and is refused, though `value` has been
  // overwritten by then.
  return std::isfinite(value);
}

// A CSS weight written as a number: 1 to 1000, digits only.
bool isNumericWeight(std::string_view word, long &weight) {
  // Four characters are enough for 1000, and the cap keeps strtol far from overflow.
  if (word.empty() || word.size() > 4) return false;
  for (char byte : word) {
    if (byte < '0' || byte > '9') return false;
  }
  weight = std::strtol(std::string(word).c_str(), nullptr, 10);
  return weight >= 1 && weight <= 1000;
}

// Words that say how, not which, font: styles, weights, variants.
bool isStyleWord(std::string_view lowerWord) {
  static constexpr std::string_view named[] = {"normal", "italic", "oblique", "bold",   "bolder",     "lighter",
                                               "light",  "thin",   "medium",  "black",  "heavy",      "regular",
                                               "book",   "small-caps"};
  for (std::string_view word : named) {
    if (lowerWord == word) return true;
  }
  long weight = 0;
  if (isNumericWeight(lowerWord, weight)) return true;
  // semibold, demibold, extrabold, ultralight, extralight ...
  return contains(lowerWord, "bold") ||
         (lowerWord.size() > 5 && lowerWord.substr(lowerWord.size() - 5) == "light");
}

// The parts of a font text as its words give them.
struct SpecReading {
  std::vector<std::string> styleWords; // lower-cased
  bool hasSize = false;
  double size = 0;
  // Points into the text given to readSpec, unlike the style words, which are copies.
  std::string_view familyList;
};

SpecReading readSpec(std::string_view spec) {
  SpecReading reading;
  std::vector<SpecWord> words = specWords(spec);
  // With a size word, the family list is what follows it and the style words
  // are those before it; words before it that are neither are ignored.
  for (std::size_t i = 0; i < words.size(); ++i) {
    double value = 0;
    // The first size word wins, and lower-casing lets "14PX" count as one.
    if (!readSizeWord(lowered(words[i].text), value)) continue;
    reading.hasSize = true;
    reading.size = value;
    // The rest may begin with a blank or a comma: "14px, Arial" leaves ", Arial", whose empty
    // first piece fontSpecFamilies drops.
    reading.familyList = spec.substr(words[i].end);
    for (std::size_t j = 0; j < i; ++j) {
      std::string word = lowered(words[j].text);
      if (isStyleWord(word)) reading.styleWords.push_back(word);
    }
    return reading;
  }
  // Without one, the leading style words come off and the rest is the list.
  std::size_t listStart = 0;
  for (const SpecWord &word : words) {
    std::string lowerWord = lowered(word.text);
    // Stopping at the first other word keeps style-like words inside a family name: "bold Arial
    // Black" gives the style "bold" and the list " Arial Black".
    if (!isStyleWord(lowerWord)) break;
    reading.styleWords.push_back(lowerWord);
    listStart = word.end;
  }
  reading.familyList = spec.substr(listStart);
  // When every word was a style word, or there were no words, what is left can only be blanks and
  // commas, so the list is emptied.
  if (reading.styleWords.size() == words.size()) reading.familyList = {};
  return reading;
}

} // namespace

std::string trimAsciiSpace(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && isSpace(text[start])) ++start;
  while (end > start && isSpace(text[end - 1])) --end;
  return std::string(text.substr(start, end - start));
}

double fontSpecPixelSize(std::string_view spec, double fallback) {
  SpecReading reading = readSpec(spec);
  if (!reading.hasSize || !(reading.size > 0)) return fallback;
  return reading.size;
}

bool fontSpecIsBold(std::string_view spec) {
  // Ranging over a member of the returned reading keeps that whole temporary alive until the loop
  // ends.
  for (const std::string &word : readSpec(spec).styleWords) {
    if (contains(word, "bold")) return true;
    long weight = 0;
    if (isNumericWeight(word, weight) && (weight == 600 || weight == 700 || weight == 800 || weight == 900)) return true;
  }
  return false;
}

bool fontSpecIsItalic(std::string_view spec) {
  for (const std::string &word : readSpec(spec).styleWords) {
    if (word == "italic" || word == "oblique") return true;
  }
  return false;
}

std::vector<std::string> fontSpecFamilies(std::string_view spec) {
  std::vector<std::string> families;
  // The reading is gone after this statement, but the view stays valid because it points into
  // `spec`.
  std::string_view list = readSpec(spec).familyList;
  std::size_t start = 0;
  // With `<=`, an empty list or a trailing comma still gets one pass; it yields an empty piece,
  // which is dropped, and the missing comma ends the loop.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::size_t end = comma == std::string_view::npos ? list.size() : comma;
    std::string piece = trimAsciiSpace(list.substr(start, end - start));
    // Quotes come off only as a matching pair; the size check stops a single quote character from
    // counting as both ends.
    if (piece.size() >= 2 && (piece.front() == '\'' || piece.front() == '"') && piece.back() == piece.front()) {
      piece = trimAsciiSpace(std::string_view(piece).substr(1, piece.size() - 2));
    }
    if (!piece.empty()) families.push_back(std::move(piece));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return families;
}

bool isMonospaceFamily(std::string_view lower) {
  static constexpr std::string_view parts[] = {"mono",        "monospace", "consolas",  "courier",
                                               "menlo",       "monaco",    "cascadia code", "source code",
                                               "fira code",   "jetbrains", "iosevka"};
  for (std::string_view part : parts) {
    if (contains(lower, part)) return true;
  }
  // This name is compared whole, so a longer name that merely contains it is not taken for
  // monospaced.
  return lower == "hack";
}

std::string resolveFontFamily(std::string_view spec) {
  std::vector<std::string> families = fontSpecFamilies(spec);
  if (families.empty()) return "Segoe UI";
  const std::string &candidate = families.front();
  std::string lower = lowered(candidate);
  if (isMonospaceFamily(lower)) {
    static constexpr std::pair<std::string_view, std::string_view> monospaced[] = {
        {"cascadia mono", "Cascadia Mono"}, {"cascadia code", "Cascadia Code"}, {"consolas", "Consolas"},
        {"courier", "Courier New"},         {"jetbrains", "JetBrains Mono"},    {"menlo", "Consolas"},
        {"monaco", "Consolas"},             {"dejavu", "Consolas"},             {"liberation", "Consolas"},
        {"monospace", "Consolas"},          {"mono", "Consolas"}};
    // The first matching part wins, so the specific names must stay ahead of "mono": "jetbrains
    // mono" contains both parts and would otherwise become Consolas. "dejavu sans" does not get
    // this far, since isMonospaceFamily finds no part in it.
    for (const auto &[part, face] : monospaced) {
      if (contains(lower, part)) return std::string(face);
    }
    // Monospaced names without an entry, such as "Fira Code" or "Hack", are asked for as written.
    return candidate;
  }
  if (contains(lower, "segoe ui")) return "Segoe UI";
  if (contains(lower, "sf pro") || contains(lower, "helvetica") || contains(lower, "arial")) return "Arial";
  // The generic names are compared whole, so a real family such as "PT Serif" falls through to the
  // last line unchanged.
  if (lower == "sans-serif" || lower == "sans") return "Segoe UI";
  if (lower == "serif") return "Times New Roman";
  return candidate;
}

platform::display::FontHandle createFontForSpec(std::string_view spec) {
  return platform::display::createFont(resolveFontFamily(spec), fontSpecPixelSize(spec, 13), fontSpecIsBold(spec),
                                       fontSpecIsItalic(spec));
}

} // namespace zolv::runtime::gui::windows
