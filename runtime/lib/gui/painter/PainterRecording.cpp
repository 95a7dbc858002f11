// The Painter's recording natives: each turns its arguments into one
// command, resolves the style into a paint, maps the geometry through the
// current transform, stamps the current clip on it and appends it to the
// Painter's state. Nothing is drawn until the Painter is replayed.
#include "runtime/lib/gui/painter/PainterState.h"

#include "runtime/lib/gui/painter/PainterOutlines.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/lib/GcRootSlotGuard.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/collections/CollectionNatives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace zolv::runtime::gui::windows {

namespace {

// Keeps the low 32 bits, so a value outside the range wraps: 4294967297 becomes 1, while -1 stays
// -1. roundToInt32 saturates instead and serves mapped coordinates.
std::int32_t recordedInt32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// Rounds half away from zero into 32 bits (out-of-range values saturate).
std::int32_t roundToInt32(double value) {
  // NaN has to go first: it fails both range tests below, and casting it to an integer is
  // undefined.
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);
  // The range is tested after rounding, since 2147483646.6 only reaches the limit once rounded.
  // Halves move outward, so 2.5 gives 3 and -2.5 gives -3.
  if (rounded >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (rounded <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

// Copies the list's integers into the command, so later changes to the list do not reach it. A
// null list gives no values; whether the count fits the shape is left to the replay.
std::vector<std::int32_t> integerListToVector(void *list) {
  std::vector<std::int32_t> values;
  if (list == nullptr) return values;
  GcRootSlotGuard keepList(list);
  std::int64_t size = zolv_collections_ArrayList_size(list);
  // A negative size would turn into a huge unsigned reservation, so it counts as zero.
  values.reserve(static_cast<std::size_t>(size > 0 ? size : 0));
  for (std::int64_t i = 0; i < size; ++i) values.push_back(recordedInt32(zolv_collections_ArrayList_getInt(list, i)));
  return values;
}

// Resolves the style while recording. paintResolved tells applyTransform that the gradient points
// can be mapped, and tells the replay to use paint instead of parsing paintText, so this must run
// before the command is appended.
void setPaintFromStyle(PainterCommand &command, void *style) {
  std::string text;
  command.paint = gui::paintFromStyle(style, text);
  command.paintText = std::move(text);
  command.paintResolved = true;
}

// A gradient counts as opaque only when each stop has a set colour with alpha of at least 0.999.
// The empty case is refused explicitly because all_of is true for an empty range.
bool isOpaque(const gui::Paint &paint) {
  constexpr double opaque = 0.999;
  if (paint.isGradient) {
    if (paint.stops.empty()) return false;
    return std::all_of(paint.stops.begin(), paint.stops.end(),
                       [](const gui::GradientStop &stop) { return stop.color.isSet && stop.color.alpha >= opaque; });
  }
  return paint.color.isSet && paint.color.alpha >= opaque;
}

// The common tail of a recording native.
template <typename Fill> void recordCommand(void *painter, PainterCommandKind kind, Fill fill) {
  if (painter == nullptr) return;
  runGuardedNative([&] {
    PainterCommand command;
    command.kind = kind;
    fill(command);
    appendPainterCommand(painter, std::move(command));
  });
}

// Building a std::string from a null pointer is undefined, so null is recorded as empty text.
std::string recordedText(const char *text) { return text == nullptr ? std::string() : std::string(text); }

// The kinds whose box can be replaced by an outline path. Images also have a box but are left out,
// so under a turn they take the default case of applyTransform and get an upright bounding box.
bool isBoxShape(PainterCommandKind kind) {
  return kind == PainterCommandKind::FillRoundRect || kind == PainterCommandKind::StrokeRoundRect ||
         kind == PainterCommandKind::FillOval || kind == PainterCommandKind::StrokeOval;
}

// Turns a rectangle, rounded rectangle or oval into a FillPath of its
// outline through a transform that turns or shears it. The outline is the
// one the rasteriser draws of the shape in its own space: a fill is the
// shape, an outline the ring between the shape and the shape moved in by
// the line width on every side (corners rounded by the radius less the
// width), so it lies inside the shape.
void recordOutlinePath(PainterCommand &command, const PainterTransform &transform) {
  // Taken as doubles, so x + w cannot overflow 32 bits and w / 2 keeps its half: a width of 5
  // gives a half axis of 2.5.
  const double x = command.x, y = command.y, w = command.width, h = command.height;
  const double scale = std::max(transform.scaleX(), transform.scaleY());
  const bool stroke =
      command.kind == PainterCommandKind::StrokeRoundRect || command.kind == PainterCommandKind::StrokeOval;
  const bool oval = command.kind == PainterCommandKind::FillOval || command.kind == PainterCommandKind::StrokeOval;
  // The line width in the shape's space, never thinner than a device pixel.
  const double averageScale = (transform.scaleX() + transform.scaleY()) * 0.5;
  // With an average scale of 0.5, a width of 1 would come out at half a pixel, so it is raised to
  // 1 / 0.5 = 2; a width of 3 maps to 1.5 and stays. NaN also becomes one device pixel, or plain 1
  // when the scale gives nothing to divide by.
  double line = command.lineWidth;
  if (std::isnan(line) || (averageScale > 0 && line * averageScale < 1)) line = averageScale > 0 ? 1 / averageScale : 1;
  // Half the shorter side with the rasteriser's integer halving.
  const double radius = std::clamp<double>(command.radius, 0.0, std::min(command.width, command.height) / 2);
  std::vector<double> path;
  std::vector<std::uint32_t> rings;
  // Appends one closed outline and notes its point count. Fewer than three points (six numbers)
  // enclose nothing and are taken out again, so the counts in pathRings always add up to the
  // points in path.
  auto ring = [&](auto append) {
    const std::size_t before = path.size();
    append();
    if (path.size() - before >= 6) rings.push_back(static_cast<std::uint32_t>((path.size() - before) / 2));
    else path.resize(before);
  };
  // A box without area leaves path and rings empty, yet the command still becomes a FillPath.
  if (w > 0 && h > 0) {
    if (oval) {
      ring([&] { appendEllipseOutline(path, x + w / 2, y + h / 2, w / 2, h / 2, scale); });
      // The inner ring exists only while something is left inside the line. An oval 10 wide with a
      // line of 6 has 5 - 6 < 0, so it keeps the outer ring alone and is filled whole.
      if (stroke && w / 2 - line > 0 && h / 2 - line > 0) {
        ring([&] { appendEllipseOutline(path, x + w / 2, y + h / 2, w / 2 - line, h / 2 - line, scale); });
      }
    } else {
      ring([&] { appendRoundRectOutline(path, x, y, w, h, radius, scale); });
      if (stroke && w - 2 * line > 0 && h - 2 * line > 0) {
        ring([&] {
          // For a 20 by 10 box with radius 5 and a line of 3, the inner outline is 14 by 4 with
          // radius 2. A radius smaller than the line gives square inner corners.
          appendRoundRectOutline(path, x + line, y + line, w - 2 * line, h - 2 * line, std::max(0.0, radius - line),
                                 scale);
        });
      }
    }
  }
  // Both rings were built in the shape's own space and are mapped here together, so the line is
  // turned and sheared along with the shape.
  mapOutline(path, 0, transform);
  // The original kind must be saved before it is overwritten: the replay needs it to tell an
  // outline, which falls back to the border colour, from a fill.
  command.pathShape = command.kind;
  command.kind = PainterCommandKind::FillPath;
  command.path = std::move(path);
  command.pathRings = std::move(rings);
}

} // namespace

// Scales the number standing directly before the first "px" and leaves the rest of the font text
// alone: "bold 14px Arial" by 1.5 becomes "bold 21px Arial". Text without such a number comes back
// unchanged, as it does for a scale of 1, zero, below zero or NaN.
std::string scaleFontSize(const std::string &fontText, double scale) {
  if (fontText.empty() || std::fabs(scale - 1) <= 1e-12 || !(scale > 0)) return fontText;
  std::size_t unit = fontText.find("px");
  if (unit == std::string::npos || unit == 0) return fontText;
  std::size_t start = unit;
  // Walks back over digits and dots, so the size may follow a weight or style word.
  while (start > 0 && ((fontText[start - 1] >= '0' && fontText[start - 1] <= '9') || fontText[start - 1] == '.')) {
    --start;
  }
  if (start == unit) return fontText;
  const char *begin = fontText.c_str() + start;
  char *end = nullptr;
  double value = std::strtod(begin, &end);
  // The number must end exactly at the unit. "1.2.3px" stops at the second dot and is returned
  // unchanged, as is a size of zero.
  if (end != fontText.c_str() + unit || !(value > 0)) return fontText;
  double scaled = std::round(value * scale);
  // Sizes are whole pixels and never vanish: 4px by 0.1 rounds to 0 and is raised to 1.
  if (scaled < 1) scaled = 1;
  if (scaled > 2147483647.0) scaled = 2147483647.0;
  return fontText.substr(0, start) + std::to_string(static_cast<std::int64_t>(scaled)) + fontText.substr(unit);
}

// Maps the command in place, with x' = a*x + c*y + e and y' = b*x + d*y + f. Integer fields are
// rounded to pixels, while path points stay doubles. The clip fields are not touched;
// appendPainterCommand stamps them afterwards. It must run once per command, since the result
// replaces the input.
void PainterCommand::applyTransform(double a, double b, double c, double d, double e, double f) {
  auto mapX = [&](double px, double py) { return a * px + c * py + e; };
  auto mapY = [&](double px, double py) { return b * px + d * py + f; };
  // The lengths of the mapped unit steps along x and y. They ignore the turn: a = 0, b = 2, c =
  // -2, d = 0 gives 2 for both. Radius, font size and line width follow them.
  double sx = std::hypot(a, b);
  double sy = std::hypot(c, d);
  if (paintResolved && paint.isGradient) {
    // Both old coordinates of a point are needed for each new one, hence the copies. The gradient
    // is mapped ahead of the shape because the outline branch below returns early.
    double gx0 = paint.x0, gy0 = paint.y0, gx1 = paint.x1, gy1 = paint.y1;
    paint.x0 = roundToInt32(mapX(gx0, gy0));
    paint.y0 = roundToInt32(mapY(gx0, gy0));
    paint.x1 = roundToInt32(mapX(gx1, gy1));
    paint.y1 = roundToInt32(mapY(gx1, gy1));
  }
  // A turn or shear: the shape's outline, not its box.
  const PainterTransform transform{a, b, c, d, e, f};
  // recordOutlinePath has already mapped the points, so this branch must return: falling into the
  // switch would run the FillPath case and map them a second time.
  if (isBoxShape(kind) && !transform.keepsAxes()) {
    recordOutlinePath(*this, transform);
    lineWidth = lineWidth * (sx + sy) * 0.5;
    return;
  }
  switch (kind) {
  case PainterCommandKind::StrokeLine: {
    double px = x, py = y, qx = x2, qy = y2;
    x = roundToInt32(mapX(px, py));
    y = roundToInt32(mapY(px, py));
    x2 = roundToInt32(mapX(qx, qy));
    y2 = roundToInt32(mapY(qx, qy));
    break;
  }
  case PainterCommandKind::StrokeLines:
  case PainterCommandKind::FillPolygon:
    // Walks x, y pairs; a last value without a partner stays unmapped.
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
      double px = points[i], py = points[i + 1];
      points[i] = roundToInt32(mapX(px, py));
      points[i + 1] = roundToInt32(mapY(px, py));
    }
    break;
  case PainterCommandKind::FillText:
  case PainterCommandKind::StrokeText: {
    double px = x, py = y;
    x = roundToInt32(mapX(px, py));
    y = roundToInt32(mapY(px, py));
    // The font size follows the vertical scale only. With a scale of zero scaleFontSize leaves the
    // text as it is.
    font = scaleFontSize(font, sy);
    // The glyphs turned as the transform turns the text's axes.
    if (transform.turnsText() && sy > 0) {
      // The font size already carries sy, so it is divided out here, leaving the turn, the shear
      // and any extra stretch along x. For a = 0, b = 2, c = -2, d = 0 the font doubles and the
      // glyph matrix is 0, 1, -1, 0.
      turnsGlyphs = true;
      glyphA = a / sy;
      glyphB = b / sy;
      glyphC = c / sy;
      glyphD = d / sy;
    }
    break;
  }
  case PainterCommandKind::FillPath:
    for (std::size_t i = 0; i + 1 < path.size(); i += 2) {
      double px = path[i], py = path[i + 1];
      path[i] = mapX(px, py);
      path[i + 1] = mapY(px, py);
    }
    break;
  // Boxes and images become the upright rectangle around their four mapped corners; taking the
  // minimum and maximum also handles mirroring.
  default: {
    double left = x, top = y;
    // Widened before the addition, which could overflow in 32 bits.
    double right = static_cast<double>(x) + width, bottom = static_cast<double>(y) + height;
    double cornersX[4] = {mapX(left, top), mapX(right, top), mapX(right, bottom), mapX(left, bottom)};
    double cornersY[4] = {mapY(left, top), mapY(right, top), mapY(right, bottom), mapY(left, bottom)};
    double minX = *std::min_element(cornersX, cornersX + 4), maxX = *std::max_element(cornersX, cornersX + 4);
    double minY = *std::min_element(cornersY, cornersY + 4), maxY = *std::max_element(cornersY, cornersY + 4);
    // Edges are rounded, not the width, so boxes that touch still touch after scaling. At 1.5, a
    // box at 1 with width 3 runs from 2 to 6 and gets width 4, and its neighbour at 4 starts at 6.
    x = roundToInt32(minX);
    y = roundToInt32(minY);
    // The distance between two 32-bit edges can need 33 bits, so it is taken in 64 and then
    // limited. A box that collapses gets size 0.
    std::int64_t newWidth = std::int64_t{roundToInt32(maxX)} - x;
    std::int64_t newHeight = std::int64_t{roundToInt32(maxY)} - y;
    width = newWidth > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(newWidth, INT32_MAX)) : 0;
    height = newHeight > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(newHeight, INT32_MAX)) : 0;
    // The smaller scale keeps the corners circular when the axes are stretched differently.
    std::int32_t scaledRadius = roundToInt32(radius * std::min(sx, sy));
    radius = scaledRadius > 0 ? scaledRadius : 0;
    break;
  }
  }
  // The mean of both scales: a line of 2 under scales 1 and 3 becomes 4. It stays fractional until
  // the replay truncates it.
  lineWidth = lineWidth * (sx + sy) * 0.5;
}

// Answers yes only when this single command surely hides the whole rectangle; no may just mean
// that it cannot tell. Only a filled rectangle with square corners qualifies, and its clip must
// contain the rectangle too. The coordinates are those after the transform.
bool PainterCommand::coversRectOpaquely(std::int32_t rx, std::int32_t ry, std::int32_t rw, std::int32_t rh) const {
  if (rw < 1 || rh < 1) return false;
  if (kind != PainterCommandKind::FillRoundRect || radius > 0 || width <= 0 || height <= 0) return false;
  // Sums in 64 bits, so edges near the 32-bit limit do not wrap. Equal edges count as contained: a
  // fill of width 100 covers a width of 100 from the same x, and 99 does not.
  auto contains = [&](std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h) {
    return left <= rx && top <= ry && left + w >= std::int64_t{rx} + rw && top + h >= std::int64_t{ry} + rh;
  };
  if (!contains(x, y, width, height)) return false;
  if (hasClip && (clipWidth < 1 || clipHeight < 1 || !contains(clipX, clipY, clipWidth, clipHeight))) return false;
  if (hasRoundClip && roundClipRadius > 0) return false;
  // No polygon is examined, so even one that contains the rectangle leads to no.
  if (!clipPolygons.empty()) return false;
  return isOpaque(paintResolved ? paint : gui::resolvePaintText(paintText));
}

// The transform goes first and the clip second: the clip is copied with the values the state holds
// and must not pass through applyTransform. Both are taken as they stand now, so later changes to
// the state leave recorded commands alone.
void appendPainterCommand(void *painter, PainterCommand command) {
  if (painter == nullptr) return;
  std::shared_ptr<GuiPainterState> state = findPainterState(painter, true);
  if (!state) return;
  // The flag spares the mapping and its rounding, so it has to agree with the six stored numbers.
  if (!state->transformIsIdentity) {
    command.applyTransform(state->transformA, state->transformB, state->transformC, state->transformD,
                           state->transformE, state->transformF);
  }
  const PainterClip &clip = state->clip;
  // Round clip and polygons are copied only along with a rectangular clip, which the replay's
  // comparison of clips relies on.
  if (clip.hasClip) {
    command.hasClip = true;
    command.clipX = clip.x;
    command.clipY = clip.y;
    command.clipWidth = clip.width;
    command.clipHeight = clip.height;
    if (clip.hasRoundClip) {
      command.hasRoundClip = true;
      command.roundClipX = clip.roundX;
      command.roundClipY = clip.roundY;
      command.roundClipWidth = clip.roundWidth;
      command.roundClipHeight = clip.roundHeight;
      command.roundClipRadius = clip.roundRadius;
    }
    command.clipPolygons = clip.polygons;
  }
  state->commands.push_back(std::move(command));
}

// One command has to cover the rectangle alone. Two fills of width 50 side by side do not count
// for a width of 100, although together they would hide it.
bool painterCoversRectOpaquely(void *painter, std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height) {
  if (painter == nullptr || width < 1 || height < 1) return false;
  std::shared_ptr<GuiPainterState> state = findPainterState(painter, false);
  if (!state) return false;
  for (const PainterCommand &command : state->commands) {
    if (command.coversRectOpaquely(x, y, width, height)) return true;
  }
  return false;
}

} // namespace zolv::runtime::gui::windows

using namespace zolv::runtime::gui::windows;
using zolv::runtime::gui::windows::PainterCommandKind;

// The coordinates are in the Painter's current space; the append maps them.
extern "C" void zolv_gui_windows_Painter__recordFillRoundRectNative(void *painter, std::int64_t x, std::int64_t y,
                                                                    std::int64_t width, std::int64_t height,
                                                                    std::int64_t radius, void *style) {
  recordCommand(painter, PainterCommandKind::FillRoundRect, [&](PainterCommand &command) {
    command.x = recordedInt32(x);
    command.y = recordedInt32(y);
    command.width = recordedInt32(width);
    command.height = recordedInt32(height);
    command.radius = recordedInt32(radius);
    setPaintFromStyle(command, style);
  });
}

// The line width stays a double so that scaling comes before truncation: 1.5 under a scale of 2
// draws as 3, where truncating first would give 2.
extern "C" void zolv_gui_windows_Painter__recordStrokeRoundRectNative(void *painter, std::int64_t x, std::int64_t y,
                                                                      std::int64_t width, std::int64_t height,
                                                                      std::int64_t radius, void *style,
                                                                      double lineWidth) {
  recordCommand(painter, PainterCommandKind::StrokeRoundRect, [&](PainterCommand &command) {
    command.x = recordedInt32(x);
    command.y = recordedInt32(y);
    command.width = recordedInt32(width);
    command.height = recordedInt32(height);
    command.radius = recordedInt32(radius);
    command.lineWidth = lineWidth;
    setPaintFromStyle(command, style);
  });
}

// The oval is held as its bounding box. While the transform keeps the axes it is mapped like a
// rectangle, and only a turn or shear makes it a path.
extern "C" void zolv_gui_windows_Painter__recordFillOvalNative(void *painter, std::int64_t x, std::int64_t y,
                                                               std::int64_t width, std::int64_t height, void *style) {
  recordCommand(painter, PainterCommandKind::FillOval, [&](PainterCommand &command) {
    command.x = recordedInt32(x);
    command.y = recordedInt32(y);
    command.width = recordedInt32(width);
    command.height = recordedInt32(height);
    setPaintFromStyle(command, style);
  });
}

extern "C" void zolv_gui_windows_Painter__recordStrokeOvalNative(void *painter, std::int64_t x, std::int64_t y,
                                                                 std::int64_t width, std::int64_t height,
                                                                 void *style, double lineWidth) {
  recordCommand(painter, PainterCommandKind::StrokeOval, [&](PainterCommand &command) {
    command.x = recordedInt32(x);
    command.y = recordedInt32(y);
    command.width = recordedInt32(width);
    command.height = recordedInt32(height);
    command.lineWidth = lineWidth;
    setPaintFromStyle(command, style);
  });
}

// The start point shares x and y with the box kinds, and the end has its own fields, so each end
// is mapped as a point and the direction of the line survives.
extern "C" void zolv_gui_windows_Painter__recordStrokeLineNative(void *painter, std::int64_t x1, std::int64_t y1,
                                                                 std::int64_t x2, std::int64_t y2, void *style,
                                                                 double lineWidth) {
  recordCommand(painter, PainterCommandKind::StrokeLine, [&](PainterCommand &command) {
    command.x = recordedInt32(x1);
    command.y = recordedInt32(y1);
    command.x2 = recordedInt32(x2);
    command.y2 = recordedInt32(y2);
    command.lineWidth = lineWidth;
    setPaintFromStyle(command, style);
  });
}

// The list is flat, with four numbers x1, y1, x2, y2 for each separate line; the lines are not
// joined to one another.
extern "C" void zolv_gui_windows_Painter__recordStrokeLinesNative(void *painter, void *list, void *style,
                                                                  double lineWidth) {
  recordCommand(painter, PainterCommandKind::StrokeLines, [&](PainterCommand &command) {
    command.points = integerListToVector(list);
    command.lineWidth = lineWidth;
    setPaintFromStyle(command, style);
  });
}

// The list holds x, y pairs. It is recorded whatever its length, and the replay draws it only with
// an even count of at least six numbers.
extern "C" void zolv_gui_windows_Painter__recordFillPolygonNative(void *painter, void *list, void *style) {
  recordCommand(painter, PainterCommandKind::FillPolygon, [&](PainterCommand &command) {
    command.points = integerListToVector(list);
    setPaintFromStyle(command, style);
  });
}

// Text and font are copied, so the caller's pointers are not needed after the return.
extern "C" void zolv_gui_windows_Painter__recordFillTextNative(void *painter, const char *text, std::int64_t x,
                                                               std::int64_t y, const char *font, void *style) {
  recordCommand(painter, PainterCommandKind::FillText, [&](PainterCommand &command) {
    command.text = recordedText(text);
    command.x = recordedInt32(x);
    command.y = recordedInt32(y);
    command.font = recordedText(font);
    setPaintFromStyle(command, style);
  });
}

// Kept as a kind of its own, though the replay draws it through the same branch as filled text.
extern "C" void zolv_gui_windows_Painter__recordStrokeTextNative(void *painter, const char *text, std::int64_t x,
                                                                 std::int64_t y, const char *font, void *style) {
  recordCommand(painter, PainterCommandKind::StrokeText, [&](PainterCommand &command) {
    command.text = recordedText(text);
    command.x = recordedInt32(x);
    command.y = recordedInt32(y);
    command.font = recordedText(font);
    setPaintFromStyle(command, style);
  });
}

// The image path travels in text and the colours stay unparsed, so no paint is resolved here. The
// view rectangle goes into the source fields, which the transform leaves alone; only the target
// box is mapped.
extern "C" void zolv_gui_images_SvgImage__renderNative(const char *path, void *painter, std::int64_t x,
                                                       std::int64_t y, std::int64_t width, std::int64_t height,
                                                       const char *colorText, bool hovered,
                                                       const char *hoverColorText, std::int64_t viewX,
                                                       std::int64_t viewY, std::int64_t viewWidth,
                                                       std::int64_t viewHeight) {
  // The size is tested on the 64-bit arguments, before they are narrowed.
  if (path == nullptr || *path == '\0' || width <= 0 || height <= 0) return;
  recordCommand(painter, PainterCommandKind::SvgImage, [&](PainterCommand &command) {
    command.text = path;
    command.x = recordedInt32(x);
    command.y = recordedInt32(y);
    command.width = recordedInt32(width);
    command.height = recordedInt32(height);
    command.paintText = recordedText(colorText);
    command.hovered = hovered;
    command.hoverColorText = recordedText(hoverColorText);
    command.sourceX = recordedInt32(viewX);
    command.sourceY = recordedInt32(viewY);
    command.sourceWidth = recordedInt32(viewWidth);
    command.sourceHeight = recordedInt32(viewHeight);
  });
}

// Only a missing path stops the recording; a width or height of zero or less is still recorded.
// The source rectangle keeps its numbers under every transform.
extern "C" void zolv_gui_images_RasterImage__renderNative(const char *path, void *painter, std::int64_t x,
                                                          std::int64_t y, std::int64_t width, std::int64_t height,
                                                          std::int64_t sourceX, std::int64_t sourceY,
                                                          std::int64_t sourceWidth, std::int64_t sourceHeight) {
  if (path == nullptr || *path == '\0') return;
  recordCommand(painter, PainterCommandKind::RasterImage, [&](PainterCommand &command) {
    command.text = path;
    command.x = recordedInt32(x);
    command.y = recordedInt32(y);
    command.width = recordedInt32(width);
    command.height = recordedInt32(height);
    command.sourceX = recordedInt32(sourceX);
    command.sourceY = recordedInt32(sourceY);
    command.sourceWidth = recordedInt32(sourceWidth);
    command.sourceHeight = recordedInt32(sourceHeight);
  });
}
