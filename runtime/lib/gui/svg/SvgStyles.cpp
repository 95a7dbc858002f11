/*
 * Reads style declarations into attribute maps, takes the style of shapes and of the document from
 * them, and later turns paint texts into colours. While parsing, paints stay text, and
 * applySvgStyleAttribute has to run on a tag's map before applySvgPresentationAttributes reads it.
 * The latter copies the document's defaults into the shape, so root attributes and the sheets'
 * non-scaling flag reach only shapes styled afterwards. The document's colour and hover colour are
 * instead looked up when a drawing resolves its colours.
 */
#include "runtime/lib/gui/svg/SvgStyles.h"

#include "runtime/lib/gui/svg/SvgText.h"

#include <algorithm>
#include <cmath>

namespace zolv::runtime::gui::windows {

namespace {

bool isNonScalingStroke(std::string_view text) { return lowerSvgText(trimSvgView(text)) == "non-scaling-stroke"; }

// The trimmed text of a declaration; empty when absent.
std::string declared(const SvgAttributeMap &map, const char *name) {
  // parseSvgStyleDeclarations stores names in lower case, so `name` has to be given that way.
  const auto found = map.find(name);
  return found == map.end() ? std::string() : trimSvgText(found->second);
}

// Tells just whether the text could name a colour of its own; "url(#a)" passes too, and
// parseColorText decides later what it is worth.
bool isPaintColorText(const std::string &text) {
  const std::string lower = lowerSvgText(text);
  return !lower.empty() && lower != "none" && lower != "currentcolor";
}

} // namespace

void parseSvgStyleDeclarations(std::string_view text, SvgAttributeMap &map) {
  std::size_t at = 0;
  for (;;) {
    // Each round reads one declaration. A rest without a colon, such as the blank after the last
    // semicolon, ends the loop.
    const std::size_t colon = text.find(':', at);
    if (colon == std::string_view::npos) return;
    std::string name = lowerSvgText(trimSvgView(text.substr(at, colon - at)));
    const std::size_t semicolon = text.find(';', colon + 1);
    // The value runs to the next semicolon, not the next colon, so "fill: url(a:b)" keeps its
    // second colon. The last declaration may do without a semicolon.
    const std::size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
    // A later declaration of the same name wins; one with nothing before the colon is passed over.
    if (!name.empty()) map[std::move(name)] = trimSvgText(text.substr(colon + 1, end - colon - 1));
    if (semicolon == std::string_view::npos) return;
    at = semicolon + 1;
  }
}

void applySvgStyleAttribute(SvgAttributeMap &attributes) {
  const auto found = attributes.find("style");
  if (found == attributes.end()) return;
  // A copy, because the parser writes into the same map: a declaration named "style" would
  // overwrite the text while it is still being read.
  const std::string style = found->second;
  parseSvgStyleDeclarations(style, attributes);
}

void applySvgPresentationAttributes(SvgElement &shape, const SvgDocument &document, const SvgAttributeMap &attributes) {
  shape.fill = svgAttributeText(attributes, "fill", document.fill);
  shape.stroke = svgAttributeText(attributes, "stroke", document.stroke);
  shape.strokeWidth = svgAttributeLength(attributes, "stroke-width", document.strokeWidth);
  // Values out of range are pulled in, so 1.5 counts as 1. A NaN would pass the clamp and is dealt
  // with in resolveSvgPaint.
  shape.opacity = std::clamp(svgAttributeLength(attributes, "opacity", 1.0), 0.0, 1.0);
  // A shape can switch the flag on for itself but cannot switch off the document's.
  shape.nonScalingStroke =
      document.nonScalingStroke || isNonScalingStroke(svgAttributeText(attributes, "vector-effect", ""));
}

std::string stripCssComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = text.find("/*", at);
    if (open == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    // Nothing is put in place of a comment, so the texts on either side of it join up.
    out.append(text.substr(at, open - at));
    // The search starts after both opening characters, so the star of the opening mark cannot
    // serve as the star of the closing one.
    const std::size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) return out;
    at = close + 2;
  }
}

std::string svgRuleColor(const SvgAttributeMap &declarations) {
  // `color` is taken unless empty, without the word test that the two paints below must pass.
  if (std::string color = declared(declarations, "color"); !color.empty()) return color;
  if (std::string stroke = declared(declarations, "stroke"); isPaintColorText(stroke)) return stroke;
  if (std::string fill = declared(declarations, "fill"); isPaintColorText(fill)) return fill;
  return {};
}

void applySvgStyleSheets(std::string_view text, SvgDocument &document) {
  // Found in a lower-cased copy, read from the text itself.
  const std::string lower = lowerSvgText(text);
  // Offsets found in the lower-cased copy index the original text below, so lowerSvgText must keep
  // the position of each character.
  std::size_t from = 0;
  for (;;) {
    // The sheet between "<style ...>" and "</style>".
    const std::size_t tag = lower.find("<style", from);
    if (tag == std::string::npos) return;
    const std::size_t open = lower.find('>', tag);
    if (open == std::string::npos) return;
    const std::size_t close = lower.find("</style>", open + 1);
    if (close == std::string::npos) return;
    // Past the eight characters of the closing tag.
    from = close + 8;
    // Without comments.
    const std::string sheet = stripCssComments(text.substr(open + 1, close - open - 1));
    // The rules: selector { declarations }, braces not nested.
    std::size_t at = 0;
    for (;;) {
      // For "svg{color:#123456}" brace is 3 and end is 17, so the selector is "svg" and the next
      // rule begins at 18. A rule without its closing brace ends the sheet.
      const std::size_t brace = sheet.find('{', at);
      if (brace == std::string::npos) break;
      const std::size_t end = sheet.find('}', brace + 1);
      if (end == std::string::npos) break;
      const std::string selector = lowerSvgText(trimSvgView(std::string_view(sheet).substr(at, brace - at)));
      SvgAttributeMap declarations;
      parseSvgStyleDeclarations(std::string_view(sheet).substr(brace + 1, end - brace - 1), declarations);
      at = end + 1;
      // The colour of the first kind of selector that matches.
      if (const std::string color = svgRuleColor(declarations); !color.empty()) {
        // Hover is asked first, as "svg:hover" also contains "svg" and would otherwise replace the
        // normal colour. Later rules replace earlier ones.
        if (selector.find(":hover") != std::string::npos) {
          document.hoverColor = color;
        } else if (selector.find("svg") != std::string::npos || selector.find(":root") != std::string::npos) {
          document.color = color;
        }
      }
      // The non-scaling flag, only ever set.
      const auto effect = declarations.find("vector-effect");
      // Here "*" counts as well, which it does not for the colours above.
      if (effect != declarations.end() && isNonScalingStroke(effect->second) &&
          (selector.find('*') != std::string::npos || selector.find("svg") != std::string::npos ||
           selector.find(":root") != std::string::npos)) {
        document.nonScalingStroke = true;
      }
    }
  }
}

gui::RgbaColor resolveSvgCurrentColor(const SvgDocument &document, std::string_view colorText, bool hovered,
                                      std::string_view hoverColorText) {
  if (hovered) {
    // A text that gives no colour leaves isSet false and the next source is tried; with no hover
    // colour at all the normal ones below apply.
    if (gui::RgbaColor color = gui::parseColorText(hoverColorText); color.isSet) return color;
    if (gui::RgbaColor color = gui::parseColorText(document.hoverColor); color.isSet) return color;
  }
  if (gui::RgbaColor color = gui::parseColorText(colorText); color.isSet) return color;
  return gui::parseColorText(document.color);
}

gui::RgbaColor resolveSvgPaint(std::string_view paintText, const SvgDocument &document,
                               const gui::RgbaColor &currentColor, double opacity) {
  const std::string text = trimSvgText(paintText);
  const std::string lower = lowerSvgText(text);
  if (lower.empty() || lower == "none") return {};
  gui::RgbaColor color;
  if (lower == "currentcolor") {
    // An unset current colour falls back to the document's, which may be unset too.
    color = currentColor.isSet ? currentColor : gui::parseColorText(document.color);
  } else {
    color = gui::parseColorText(text);
  }
  if (color.isSet) {
    // Scales the colour's own alpha, that of currentColor included: 0.5 at opacity 0.5 gives 0.25.
    const double alpha = color.alpha * opacity;
    // A NaN gets through std::clamp, so its own test turns it into full transparency.
    color.alpha = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0);
  }
  return color;
}

} // namespace zolv::runtime::gui::windows
