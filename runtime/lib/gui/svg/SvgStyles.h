// The colours, stroke widths, opacities and non-scaling flag of SVG shapes.
//
// While a document is parsed: the declarations of every tag's "style"
// attribute replace the attributes of the same name; each shape takes fill,
// stroke, stroke-width, opacity and vector-effect from its attributes, else
// from the document (the root tag read so far); style sheets set only the
// document's colour (rules on "svg" or ":root"), its hover colour (rules on
// ":hover") and its non-scaling flag (rules on "*", "svg" or ":root"),
// selectors matched by plain substring search. While it is drawn: a paint
// text becomes a colour ("#RRGGBB", "#RRGGBBAA", rgb() and rgba(); any
// other text paints nothing), "currentColor" the colour of the drawing.
#pragma once

#include "runtime/lib/gui/paint/Colors.h"
#include "runtime/lib/gui/svg/SvgDocument.h"

#include <string>
#include <string_view>

namespace zolv::runtime::gui::windows {

// Adds "name: value; ..." to the map (names trimmed and lower-cased,
// values trimmed), replacing values of the same names.
void parseSvgStyleDeclarations(std::string_view text, SvgAttributeMap &map);

// The declarations of a "style" attribute over the attributes.
void applySvgStyleAttribute(SvgAttributeMap &attributes);

// The shape's fill, stroke, stroke width, opacity and non-scaling flag.
void applySvgPresentationAttributes(SvgElement &shape, const SvgDocument &document, const SvgAttributeMap &attributes);

// Every <style> sheet of the text applied to the document.
void applySvgStyleSheets(std::string_view text, SvgDocument &document);

// The text without its /* ... */ comments; an unclosed one runs to the end.
std::string stripCssComments(std::string_view text);

// The colour a rule gives: "color", else a "stroke" and then a "fill" that
// is neither "none" nor "currentColor"; empty when none.
std::string svgRuleColor(const SvgAttributeMap &declarations);

// What currentColor stands for in one drawing: while hovered the hover
// colour text, else the document's hover colour; then the colour text;
// then the document's colour (set or not).
gui::RgbaColor resolveSvgCurrentColor(const SvgDocument &document, std::string_view colorText, bool hovered,
                                      std::string_view hoverColorText);

// One fill or stroke for one drawing, its alpha scaled by the opacity;
// unset for "none", an empty text or a text that is no colour.
gui::RgbaColor resolveSvgPaint(std::string_view paintText, const SvgDocument &document,
                               const gui::RgbaColor &currentColor, double opacity);

} // namespace zolv::runtime::gui::windows
