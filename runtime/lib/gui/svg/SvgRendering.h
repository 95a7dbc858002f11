// Drawing a parsed SVG document into a rectangle of a Dc: the view box
// scaled uniformly to fit and centred, each shape's fill and then its
// stroke resolved for this drawing and drawn by the rasteriser or the shape
// operations.
//
// What the renderer does not draw as other renderers do: an ellipse's
// outline lies inside its box (its outer edge on the ellipse); each closed
// subpath of a path is filled on its own, so an inner subpath cuts no hole;
// line ends and joins are round; transforms are not read at all.
#pragma once

#include "runtime/lib/gui/paint/Colors.h"
#include "runtime/lib/gui/paint/Surface.h"
#include "runtime/lib/gui/svg/SvgDocument.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace zolv::runtime::gui::windows {

// User units to device pixels: device = user * scale + translate.
struct SvgViewTransform {
  double scale = 1;
  double translateX = 0;
  double translateY = 0;
};

// The part of user space a drawing shows.
struct SvgViewBox {
  double x = 0;
  double y = 0;
  double width = 24.0;
  double height = 24.0;
};

SvgViewBox svgDocumentViewBox(const SvgDocument &document);

// Draws the document with its own view box into the rectangle at (x, y);
// `currentColor` is what "currentColor" stands for, `fallback` the colour
// of paints without one. Nothing for a null Dc, an empty rectangle or a
// document that is not valid.
void renderSvgDocument(gui::Dc *dc, const SvgDocument &document, const gui::RgbaColor &currentColor,
                       const gui::RgbaColor &fallback, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height);
// The same with another view box in place of the document's.
void renderSvgDocumentInViewBox(gui::Dc *dc, const SvgDocument &document, const SvgViewBox &viewBox,
                                const gui::RgbaColor &currentColor, const gui::RgbaColor &fallback, std::int32_t x,
                                std::int32_t y, std::int32_t width, std::int32_t height);

SvgViewTransform fitViewBox(const SvgViewBox &viewBox, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height);
SvgViewTransform fitViewBox(const SvgDocument &document, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height);

double mapSvgCoordinate(double value, const SvgViewTransform &transform, bool isX);
std::int32_t mapSvgCoordinateRounded(double value, const SvgViewTransform &transform, bool isX);
// The x, y pairs mapped one by one; a trailing odd value is dropped.
std::vector<double> mapSvgPoints(const std::vector<double> &points, const SvgViewTransform &transform);
std::vector<std::int32_t> mapSvgPointsRounded(const std::vector<double> &points, const SvgViewTransform &transform);

// A solid paint of the resolved colour (no gradient).
gui::Paint svgShapePaint(std::string_view paintText, const SvgDocument &document, const gui::RgbaColor &currentColor,
                         double opacity);

// Rounded to the nearest integer, halves away from zero; 0 for a NaN, an
// infinity or a value outside the int32 range.
std::int32_t lroundToInt(double value);

} // namespace zolv::runtime::gui::windows
