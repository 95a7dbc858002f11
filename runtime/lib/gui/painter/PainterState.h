// The native record of a Painter: the drawing commands recorded so far, the
// current clip, the current transform and the stack of saved states, kept in
// a process-wide registry keyed by the Painter's address (hidden from the
// collector). Each thread keeps the state it looked up last in a one-entry
// cache, so calls that follow each other on one Painter take no lock.
#pragma once

#include "runtime/lib/gui/paint/Colors.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::runtime {
struct FieldSlot;
} // namespace zolv::runtime

namespace zolv::runtime::gui::windows {

// The clip as the canvas natives keep it, in device pixels. A clip given
// under a transform is mapped into device pixels when it is given: through
// a transform that keeps the axes its rectangle maps onto a rectangle; one
// that turns or shears it adds the mapped outline as a polygon as well (the
// rectangle then holds the polygon's bounding box).
struct PainterClip {
  bool hasClip = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0; // 0 clips everything away
  std::int32_t height = 0;
  bool hasRoundClip = false; // only together with hasClip
  std::int32_t roundX = 0;
  std::int32_t roundY = 0;
  std::int32_t roundWidth = 0;
  std::int32_t roundHeight = 0;
  std::int32_t roundRadius = 0;
  // Convex polygons, x, y pairs in device pixels, that narrow the clip
  // further: a pixel stays when its centre lies in every one. Only
  // together with hasClip.
  std::vector<std::vector<double>> polygons;

  // Narrows the rectangle (32-bit arithmetic); a size below 1 clips
  // everything away and drops the rounded clip and the polygons.
  void intersectRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  // Steps 2 and 3 of intersectRect alone: a clip path's rectangles are
  // already known to have a positive size.
  void intersectPositiveRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

  bool operator==(const PainterClip &) const = default;
};

// The object references of one saved state: one collector root range holds
// every entry, so saved style objects stay alive.
struct PainterSavedObjects {
  void *strokeStyle = nullptr;
  void *fillStyle = nullptr;
  void *lineCap = nullptr;
  void *lineJoin = nullptr;
  void *lineDash = nullptr;
  void *font = nullptr;
  void *textAlign = nullptr;
  void *textBaseline = nullptr;
  void *globalCompositeOperation = nullptr;
  void *fillRule = nullptr;
  void *shadowColor = nullptr;
};
inline constexpr std::size_t painterSavedObjectCount = sizeof(PainterSavedObjects) / sizeof(void *);

// One saved state: the Painter's value fields and the clip.
struct PainterSnapshot {
  std::uint64_t depth = 0; // snapshots below this one; its objects' index
  double lineWidth = 0;
  double miterLimit = 0;
  std::vector<double> lineDash;
  double lineDashOffset = 0;
  double globalAlpha = 0;
  bool antialiasingEnabled = false;
  bool textAntialiasingEnabled = false;
  bool imageSmoothingEnabled = false;
  bool hasShadowColor = false;
  std::int64_t shadowRed = 0;
  std::int64_t shadowGreen = 0;
  std::int64_t shadowBlue = 0;
  double shadowAlpha = 0;
  double shadowBlur = 0;
  double shadowOffsetX = 0;
  double shadowOffsetY = 0;
  double transformA = 1, transformB = 0, transformC = 0, transformD = 1, transformE = 0, transformF = 0;
  PainterClip clip;
};

enum class PainterCommandKind : std::int32_t {
  FillRoundRect = 0,
  StrokeRoundRect = 1,
  FillOval = 2,
  StrokeOval = 3,
  StrokeLine = 4,
  StrokeLines = 5,
  FillPolygon = 6,
  FillText = 7,
  StrokeText = 8,
  SvgImage = 9,
  RasterImage = 10,
  // A rectangle, rounded rectangle or oval, filled or outlined, recorded
  // under a transform that turns or shears it: its outline, mapped, filled
  // by the even-odd rule (an outline is the ring between two outlines).
  FillPath = 11,
};

// One recorded drawing command; coordinates are device pixels after the
// transform that was in force when it was recorded.
struct PainterCommand {
  PainterCommandKind kind = PainterCommandKind::FillRoundRect;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t radius = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
  double lineWidth = 1.0;
  std::int32_t sourceX = 0;
  std::int32_t sourceY = 0;
  std::int32_t sourceWidth = 0;
  std::int32_t sourceHeight = 0;
  bool hovered = false;
  bool hasClip = false;
  std::int32_t clipX = 0;
  std::int32_t clipY = 0;
  std::int32_t clipWidth = 0;
  std::int32_t clipHeight = 0;
  bool hasRoundClip = false;
  std::int32_t roundClipX = 0;
  std::int32_t roundClipY = 0;
  std::int32_t roundClipWidth = 0;
  std::int32_t roundClipHeight = 0;
  std::int32_t roundClipRadius = 0;
  std::string paintText;
  gui::Paint paint;
  bool paintResolved = false;
  std::string hoverColorText;
  std::string text;
  std::string font;
  std::vector<std::int32_t> points;
  // FillPath: the rings' x, y pairs in device pixels, one after another,
  // and the number of points of each ring.
  std::vector<double> path;
  std::vector<std::uint32_t> pathRings;
  // FillPath: the kind of shape it outlines (for the theme colour a paint
  // without a colour takes).
  PainterCommandKind pathShape = PainterCommandKind::FillRoundRect;
  // FillText, StrokeText recorded under a transform that turns text: the
  // glyphs, laid out upright at the font's scaled size, are drawn through
  // (glyphA, glyphB, glyphC, glyphD) about the text's point, as the
  // transform's own linear part divided by its vertical scale.
  bool turnsGlyphs = false;
  double glyphA = 1, glyphB = 0, glyphC = 0, glyphD = 1;
  // The clip's polygons (PainterClip::polygons) when hasClip.
  std::vector<std::vector<double>> clipPolygons;

  // Maps the geometry, the gradient's points, the font size and the line
  // width through the transform (x, y) -> (a x + c y + e, b x + d y + f).
  // Rectangles, rounded rectangles and ovals keep their kind (as their
  // mapped bounding box) only under a transform that keeps the axes; under
  // any other they become a FillPath of their mapped outline. Text under a
  // transform that turns it keeps the turn in its glyph transform.
  void applyTransform(double a, double b, double c, double d, double e, double f);
  // Whether the command paints the whole rectangle with opaque paint.
  bool coversRectOpaquely(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) const;
};

// The Painter fields that saving and restoring a state read and write.
inline constexpr std::size_t painterStateFieldCount = 27;

struct GuiPainterState {
  explicit GuiPainterState(void *painter);
  ~GuiPainterState();
  GuiPainterState(const GuiPainterState &) = delete;
  GuiPainterState &operator=(const GuiPainterState &) = delete;

  // The Painter: a disappearing link, cleared when it is collected.
  void *painter = nullptr;
  bool painterLinkRegistered = false;
  std::vector<PainterCommand> commands;
  PainterClip clip;
  std::vector<PainterSnapshot> savedStates;
  PainterSavedObjects *savedObjects = nullptr; // one root range
  std::uint64_t savedObjectsCapacity = 0;
  double transformA = 1, transformB = 0, transformC = 0, transformD = 1, transformE = 0, transformF = 0;
  bool transformIsIdentity = true;

  void setTransform(double a, double b, double c, double d, double e, double f);
  // Narrows the clip by the rectangle (x, y, width, height) given in the
  // current transform's space, with rounded corners of the radius when
  // `rounded` (the rounded clip rules of the canvas natives), mapped into
  // device pixels as PainterClip says.
  void intersectClip(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool rounded,
                     std::int32_t radius);
  // The saved objects of a depth, the array grown (16, 32, 64 ...) when
  // needed; the new range is rooted before the old one is let go.
  PainterSavedObjects &savedObjectsAt(std::uint64_t depth);
};

// The Painter's state; made when missing and `create` is set, else null.
std::shared_ptr<GuiPainterState> findPainterState(void *painter, bool create);

// Empties the commands, clip and save stack and reloads the transform from
// the Painter's "_transformA" ... "_transformF".
void resetPainterState(void *painter);

// For replay: with `take`, removes the Painter's entry from the registry
// (clearing this thread's cache when it names the Painter); otherwise looks
// it up through the cache and makes this thread's cache hold it. Null when
// the Painter has no state.
std::shared_ptr<GuiPainterState> painterStateForReplay(void *painter);

// The number of registry entries (for tests).
std::size_t painterStateCount();

// A clip path entry "rect(x, y, w, h)" with a positive size.
bool parseClipRectText(const char *text, std::int32_t &x, std::int32_t &y, std::int32_t &width,
                       std::int32_t &height);

// A font text with its "px" size scaled (rounded, at least 1); the text as
// it was when it has no such size or the scale is 1 or not positive.
std::string scaleFontSize(const std::string &fontText, double scale);

// Appends the command to the Painter's state after transforming it and
// stamping the current clip on it.
void appendPainterCommand(void *painter, PainterCommand command);

// Whether one recorded command covers the rectangle with opaque paint.
bool painterCoversRectOpaquely(void *painter, std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height);

} // namespace zolv::runtime::gui::windows

extern "C" {
void zolv_gui_windows_Painter__intersectNativeClipRect(void *painter, std::int64_t x, std::int64_t y,
                                                       std::int64_t width, std::int64_t height);
void zolv_gui_windows_Painter__intersectNativeClipRoundRect(void *painter, std::int64_t x, std::int64_t y,
                                                            std::int64_t width, std::int64_t height,
                                                            std::int64_t radius);
void zolv_gui_windows_Painter__intersectNativeClipPath(void *painter, void *list);
void zolv_gui_windows_Painter__resetNativeClip(void *painter);
void zolv_gui_windows_Painter__setNativeTransform(void *painter, double a, double b, double c, double d, double e,
                                                  double f);
void zolv_gui_windows_Painter__saveNativeState(void *painter);
void zolv_gui_windows_Painter__restoreNativeState(void *painter);
void zolv_gui_windows_Painter__clearNativeCommands(void *painter);

void zolv_gui_windows_Painter__recordFillRoundRectNative(void *painter, std::int64_t x, std::int64_t y,
                                                         std::int64_t width, std::int64_t height,
                                                         std::int64_t radius, void *style);
void zolv_gui_windows_Painter__recordStrokeRoundRectNative(void *painter, std::int64_t x, std::int64_t y,
                                                           std::int64_t width, std::int64_t height,
                                                           std::int64_t radius, void *style, double lineWidth);
void zolv_gui_windows_Painter__recordFillOvalNative(void *painter, std::int64_t x, std::int64_t y,
                                                    std::int64_t width, std::int64_t height, void *style);
void zolv_gui_windows_Painter__recordStrokeOvalNative(void *painter, std::int64_t x, std::int64_t y,
                                                      std::int64_t width, std::int64_t height, void *style,
                                                      double lineWidth);
void zolv_gui_windows_Painter__recordStrokeLineNative(void *painter, std::int64_t x1, std::int64_t y1,
                                                      std::int64_t x2, std::int64_t y2, void *style,
                                                      double lineWidth);
void zolv_gui_windows_Painter__recordStrokeLinesNative(void *painter, void *list, void *style, double lineWidth);
void zolv_gui_windows_Painter__recordFillPolygonNative(void *painter, void *list, void *style);
void zolv_gui_windows_Painter__recordFillTextNative(void *painter, const char *text, std::int64_t x,
                                                    std::int64_t y, const char *font, void *style);
void zolv_gui_windows_Painter__recordStrokeTextNative(void *painter, const char *text, std::int64_t x,
                                                      std::int64_t y, const char *font, void *style);
void zolv_gui_images_SvgImage__renderNative(const char *path, void *painter, std::int64_t x, std::int64_t y,
                                            std::int64_t width, std::int64_t height, const char *colorText,
                                            bool hovered, const char *hoverColorText, std::int64_t viewX,
                                            std::int64_t viewY, std::int64_t viewWidth, std::int64_t viewHeight);
void zolv_gui_images_RasterImage__renderNative(const char *path, void *painter, std::int64_t x, std::int64_t y,
                                               std::int64_t width, std::int64_t height, std::int64_t sourceX,
                                               std::int64_t sourceY, std::int64_t sourceWidth,
                                               std::int64_t sourceHeight);
}
