/*
 * Trims, lower-cases and reads decimal numbers from borrowed text, keeping no state. The number
 * reader first walks the bytes to find where the number ends, then hands just that stretch to
 * strtod, so the grammar is settled here and strtod only supplies the value.
 */
#include "runtime/lib/gui/svg/SvgText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace zolv::runtime::gui::windows {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// The cast is needed because isspace is undefined for negative values, which bytes from 0x80 up
// become where char is signed.
bool isSvgSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trimSvgView(std::string_view text) {
  while (!text.empty() && isSvgSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSvgSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string trimSvgText(std::string_view text) { return std::string(trimSvgView(text)); }

std::string lowerSvgText(std::string_view text) {
  std::string lower(text);
  for (char &c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool readSvgDecimal(std::string_view text, std::size_t &at, double &value) {
  // The extent of the number: the grammar strtod reads for decimal text.
  std::size_t end = at;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  std::size_t digits = 0;
  while (end < text.size() && isDigit(text[end])) ++end, ++digits;
  if (end < text.size() && text[end] == '.') {
    ++end;
    while (end < text.size() && isDigit(text[end])) ++end, ++digits;
  }
  // A lone sign or dot stops here, while ".5" and "5." pass.
  if (digits == 0) return false;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    // The exponent counts only once a digit follows: "2em" reads as 2 with `at` left on the "e",
    // while "2e-3" is taken whole.
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < text.size() && isDigit(text[exponent])) {
      while (exponent < text.size() && isDigit(text[exponent])) ++exponent;
      end = exponent;
    }
  }
  // The value, rounded as strtod rounds (the numeric locale is "C").
  const std::string number(text.substr(at, end - at));
  const double read = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(read)) return false;
  value = read;
  at = end;
  return true;
}

} // namespace zolv::runtime::gui::windows
