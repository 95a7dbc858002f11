// The device-level shape and image operations that the Painter replay and
// the SVG renderer call.
//
// Each shape operation takes a Dc, a paint and a fallback colour (used
// where the paint has no colour), normalises its arguments, computes the
// pixel box the shape can touch and hands it to the rasteriser. Opaque
// solid rectangles, and the straight parts of opaque solid rounded
// rectangles and their outlines, are filled directly instead; only the
// corners are rasterised. All do nothing for a null Dc or a degenerate
// shape.
#pragma once

#include "runtime/lib/gui/paint/Colors.h"
#include "runtime/lib/gui/paint/RasterImageBuffer.h"
#include "runtime/lib/gui/paint/Surface.h"

#include <cstdint>
#include <vector>

namespace zolv::runtime::gui {

// Whether a paint is drawn as an opaque solid colour (alpha at least
// 0.999); the colour is stored in `color`.
bool isOpaqueSolidPaint(const Paint &paint, const RgbaColor &fallback, RgbaColor &color);

void fillRectWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t x, std::int32_t y,
                       std::int32_t width, std::int32_t height);
void fillRoundRectWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height, std::int32_t radius);
void strokeRoundRectWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t x, std::int32_t y,
                              std::int32_t width, std::int32_t height, std::int32_t radius, std::int32_t lineWidth);
void fillOvalWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t x, std::int32_t y,
                       std::int32_t width, std::int32_t height);
void strokeOvalWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t x, std::int32_t y,
                         std::int32_t width, std::int32_t height, std::int32_t lineWidth);
void strokeLineWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, std::int32_t x1, std::int32_t y1,
                         std::int32_t x2, std::int32_t y2, std::int32_t lineWidth);
// points: x, y, x, y, ... (at least three points)
void fillPolygonWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback,
                          const std::vector<std::int32_t> &points);
// Rings of points (x, y, x, y, ...; `ringCounts` points each) filled by
// the even-odd rule.
void fillPathWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, const std::vector<double> &points,
                       const std::vector<std::uint32_t> &ringCounts);
void strokePolylineWithPaint(Dc *dc, const Paint &paint, const RgbaColor &fallback, const std::vector<double> &points,
                             bool closed, double lineWidth);

// Fills the rectangle with an opaque colour: straight into the active back
// buffer's pixels when the clip allows, else through the Dc.
void fillOpaqueRect(Dc *dc, ColorRef color, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
// The direct half of fillOpaqueRect: true when it handled the request
// (drawn, or wholly clipped away).
bool fillOpaqueRectDirect(Dc *dc, ColorRef color, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height);

// Draws the source rectangle of an image scaled into the destination box
// (a width or height of 0 takes the image's own), blended over the pixels.
void drawRasterImage(Dc *dc, const RasterImageBuffer &image, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height, std::int32_t sourceX, std::int32_t sourceY, std::int32_t sourceWidth,
                     std::int32_t sourceHeight);

} // namespace zolv::runtime::gui
