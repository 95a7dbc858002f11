/*
 * Draws what a Painter holds onto a device context: its recorded native commands or, when there
 * are none, a list of command strings. The native pass saves the context, gives each command its
 * own clip and keeps recorded order, except that text is held back until a later command might
 * touch its clip area. A ReplayPass carries the saved index, the last applied clip and the held
 * text through that pass. A command string is matched by its prefix, split into integers and a
 * trailing paint part, and drawn at once. Both routes end in the same shape and text functions,
 * with the window's theme colours as fallbacks.
 */
#include "runtime/lib/gui/painter/PainterReplay.h"

#include "runtime/core/objects/ObjectFields.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/paint/Colors.h"
#include "runtime/lib/gui/paint/ShapeDrawing.h"
#include "runtime/lib/gui/painter/ImageCommandReplay.h"
#include "runtime/lib/gui/painter/PainterState.h"
#include "runtime/lib/gui/text/FontSpec.h"
#include "runtime/lib/gui/text/TextDrawing.h"
#include "runtime/lib/gui/GuiFields.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace zolv::runtime::gui::windows {

namespace {

// A theme colour as a paint's fallback: opaque and set.
gui::RgbaColor rgbaFromColorRef(ColorRef color) {
  // Red sits in the lowest byte, then green, then blue: 0x00FF8040 gives 64, 128, 255.
  return gui::makeRgbaColor(static_cast<std::int32_t>(color & 0xFF), static_cast<std::int32_t>(color >> 8 & 0xFF),
                            static_cast<std::int32_t>(color >> 16 & 0xFF), 1.0);
}

// A line width as the stroke operations take it: truncated toward zero.
std::int32_t lineWidthPixels(double width) {
  // NaN and values outside the range are handled before the cast, which would be undefined for
  // them. 2.9 becomes 2 and 0.6 becomes 0.
  if (std::isnan(width)) return 0;
  if (width >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (width <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(width);
}

// strtol of the text, held to 32 bits.
std::int32_t readInt32(const std::string &text) {
  errno = 0;
  // Reading stops at the first character that is no digit, so "12px" gives 12, and text without a
  // number gives 0. The comparisons matter where long is wider than 32 bits.
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// substr shortens itself to the text's length, so a text shorter than the prefix compares unequal.
bool commandStartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// One native replay pass.
struct ReplayPass {
  gui::Dc *dc = nullptr;
  GuiWindowState *state = nullptr;
  // What save() returned; 0 means that there is nothing to restore.
  int savedIndex = 0;
  // The command whose clip is now on the context, or null before the first one.
  const PainterCommand *lastApplied = nullptr;
  // Text commands waiting to be drawn, in recorded order.
  std::vector<const PainterCommand *> pendingText;
};

// Decides whether the clip on the context can stay. Two commands without a clip match whatever
// their other clip fields hold. Polygons are compared exactly, so a tiny difference only costs
// setting the clip again.
bool sameClip(const PainterCommand &a, const PainterCommand &b) {
  if (!a.hasClip && !b.hasClip) return true;
  if (a.hasClip != b.hasClip) return false;
  if (a.clipX != b.clipX || a.clipY != b.clipY || a.clipWidth != b.clipWidth || a.clipHeight != b.clipHeight) {
    return false;
  }
  if (a.hasRoundClip != b.hasRoundClip) return false;
  if (a.clipPolygons != b.clipPolygons) return false;
  // Both round flags are equal at this point, so one test settles that neither has a round clip.
  if (!a.hasRoundClip) return true;
  return a.roundClipX == b.roundClipX && a.roundClipY == b.roundClipY && a.roundClipWidth == b.roundClipWidth &&
         a.roundClipHeight == b.roundClipHeight && a.roundClipRadius == b.roundClipRadius;
}

// Whether the half-open clip rectangles of two commands share a pixel.
bool clipsIntersect(const PainterCommand &a, const PainterCommand &b) {
  // The sums are taken in 64 bits so that they cannot wrap. Ranges 0 to 10 and 10 to 20 do not
  // meet, as 10 < 10 is false. Round and polygon clips are ignored: they only shrink the area, so
  // the answer errs towards an intersection.
  std::int64_t aRight = std::int64_t{a.clipX} + a.clipWidth, aBottom = std::int64_t{a.clipY} + a.clipHeight;
  std::int64_t bRight = std::int64_t{b.clipX} + b.clipWidth, bBottom = std::int64_t{b.clipY} + b.clipHeight;
  return a.clipX < bRight && b.clipX < aRight && a.clipY < bBottom && b.clipY < aBottom;
}

void applyCommandClip(ReplayPass &pass, const PainterCommand &command) {
  if (pass.lastApplied != nullptr && sameClip(*pass.lastApplied, command)) return;
  // Every command's clip starts from the caller's.
  if (pass.savedIndex != 0) {
    pass.dc->restore(pass.savedIndex);
    pass.savedIndex = pass.dc->save();
  }
  if (command.hasClip) {
    pass.dc->intersectClipRect(command.clipX, command.clipY, command.clipX + command.clipWidth,
                               command.clipY + command.clipHeight);
  }
  if (command.hasRoundClip && command.roundClipWidth > 0 && command.roundClipHeight > 0) {
    // The mask takes the full axes of the corner ellipse, so a radius of 6 becomes 12.
    std::int32_t ellipse = command.roundClipRadius > 0 ? 2 * command.roundClipRadius : 0;
    gui::RoundRectMask mask;
    mask.left = command.roundClipX;
    mask.top = command.roundClipY;
    mask.right = command.roundClipX + command.roundClipWidth + 1;
    mask.bottom = command.roundClipY + command.roundClipHeight + 1;
    mask.ellipseWidth = ellipse;
    mask.ellipseHeight = ellipse;
    pass.dc->intersectClipRoundRect(mask);
  }
  if (command.hasClip) {
    // Each polygon is intersected in turn, so only the area inside every one of them stays open.
    for (const std::vector<double> &polygon : command.clipPolygons) pass.dc->intersectClipPolygon({polygon});
  }
  // Set last, and as a pointer, so the command has to outlive the pass.
  pass.lastApplied = &command;
}

// Sets the command's clip, then draws it. The coordinates were mapped when it was recorded, so no
// transform is applied here.
void drawPainterCommand(ReplayPass &pass, const PainterCommand &command) {
  applyCommandClip(pass, command);
  // Commands recorded with a style bring a resolved paint; the image commands do not, and their
  // paint text is resolved here.
  const gui::Paint &paint = command.paintResolved ? command.paint : gui::resolvePaintText(command.paintText);
  GuiWindowState &state = *pass.state;
  gui::Dc *dc = pass.dc;
  std::int32_t line = lineWidthPixels(command.lineWidth);
  switch (command.kind) {
  // The fallback colour depends on the kind: surface for fills, border for box and oval outlines,
  // text colour for lines, text and SVG images.
  case PainterCommandKind::FillRoundRect:
    gui::fillRoundRectWithPaint(dc, paint, rgbaFromColorRef(state.surfaceColor), command.x, command.y, command.width,
                                command.height, command.radius);
    break;
  case PainterCommandKind::StrokeRoundRect:
    gui::strokeRoundRectWithPaint(dc, paint, rgbaFromColorRef(state.borderColor), command.x, command.y,
                                  command.width, command.height, command.radius, line);
    break;
  case PainterCommandKind::FillOval:
    gui::fillOvalWithPaint(dc, paint, rgbaFromColorRef(state.surfaceColor), command.x, command.y, command.width,
                           command.height);
    break;
  case PainterCommandKind::StrokeOval:
    gui::strokeOvalWithPaint(dc, paint, rgbaFromColorRef(state.borderColor), command.x, command.y, command.width,
                             command.height, line);
    break;
  case PainterCommandKind::StrokeLine:
    gui::strokeLineWithPaint(dc, paint, rgbaFromColorRef(state.textColor), command.x, command.y, command.x2,
                             command.y2, line);
    break;
  case PainterCommandKind::StrokeLines: {
    gui::RgbaColor fallback = rgbaFromColorRef(state.textColor);
    // Steps through whole groups of four and leaves an incomplete one out: ten numbers give two
    // lines.
    for (std::size_t i = 0; i + 3 < command.points.size(); i += 4) {
      gui::strokeLineWithPaint(dc, paint, fallback, command.points[i], command.points[i + 1], command.points[i + 2],
                               command.points[i + 3], line);
    }
    break;
  }
  case PainterCommandKind::FillPolygon:
    // A polygon needs three points; an odd count rejects it as a whole.
    if (command.points.size() >= 6 && command.points.size() % 2 == 0) {
      gui::fillPolygonWithPaint(dc, paint, rgbaFromColorRef(state.surfaceColor), command.points);
    }
    break;
  case PainterCommandKind::FillText:
  case PainterCommandKind::StrokeText: {
    // Text is drawn in one colour, so a gradient is not used here; when the paint has no set
    // colour, the theme's text colour takes over.
    const gui::ColorRef color =
        paint.color.isSet ? colorRefOrFallback(paint.color, state.textColor) : state.textColor;
    // The font already has its scaled size, and the four numbers add only the turn and shear.
    if (command.turnsGlyphs) {
      drawTurnedTextRun(state, dc, color, command.x, command.y, command.text, command.font,
                        {command.glyphA, command.glyphB, command.glyphC, command.glyphD});
    } else {
      drawTextRun(state, dc, color, command.x, command.y, command.text, command.font);
    }
    break;
  }
  case PainterCommandKind::FillPath: {
    // The kind says FillPath by now, so pathShape tells whether the path began as an outline and
    // should fall back to the border colour.
    const bool outline = command.pathShape == PainterCommandKind::StrokeRoundRect ||
                         command.pathShape == PainterCommandKind::StrokeOval;
    gui::fillPathWithPaint(dc, paint, rgbaFromColorRef(outline ? state.borderColor : state.surfaceColor), command.path,
                           command.pathRings);
    break;
  }
  case PainterCommandKind::SvgImage:
    drawSvgImageCommand(dc, command, rgbaFromColorRef(state.textColor));
    break;
  case PainterCommandKind::RasterImage:
    drawRasterImageCommand(dc, command);
    break;
  }
}

// Draws the held text in recorded order. Each one sets its own clip, so the clip on the context
// may differ afterwards. Without the clear, the same text would be drawn again at the next flush.
void flushPendingText(ReplayPass &pass) {
  for (const PainterCommand *command : pass.pendingText) drawPainterCommand(pass, *command);
  pass.pendingText.clear();
}

// The paint of a shape command text: parsed anew, no cache.
void drawShapeString(GuiWindowState &state, gui::Dc *dc, std::string_view command) {
  std::vector<std::int32_t> integers;
  std::string rest;
  // Fills integers and rest, which the value lambda then reads, so each branch has to run call
  // first.
  auto call = [&](std::string_view name) { return parseCommandCall(command, name, integers, rest); };
  auto value = [&](std::string_view key) { return commandPaintValue(rest, key); };

  // "fillRect(0, 0, 40, 20) fill=red" gives the integers 0, 0, 40, 20 and the style "red". Without
  // a fill value nothing is drawn; the theme colour does not replace a missing one.
  if (commandStartsWith(command, "fillRect(")) {
    if (!call("fillRect") || integers.size() != 4) return;
    std::string style = value("fill");
    if (style.empty()) return;
    gui::fillRectWithPaint(dc, gui::parsePaintText(style), rgbaFromColorRef(state.backgroundColor), integers[0],
                           integers[1], integers[2], integers[3]);
  } else if (commandStartsWith(command, "fillRoundRect(")) {
    if (!call("fillRoundRect") || integers.size() != 5) return;
    std::string style = value("fill");
    if (style.empty()) return;
    gui::fillRoundRectWithPaint(dc, gui::parsePaintText(style), rgbaFromColorRef(state.surfaceColor), integers[0],
                                integers[1], integers[2], integers[3], integers[4]);
  } else if (commandStartsWith(command, "fillOval(")) {
    if (!call("fillOval") || integers.size() != 4) return;
    std::string style = value("fill");
    if (style.empty()) return;
    gui::fillOvalWithPaint(dc, gui::parsePaintText(style), rgbaFromColorRef(state.surfaceColor), integers[0],
                           integers[1], integers[2], integers[3]);
  } else if (commandStartsWith(command, "fillPolygon(")) {
    if (!call("fillPolygon")) return;
    std::string style = value("fill");
    // The same limits as for a recorded polygon: an even count and at least three points.
    if (style.empty() || integers.size() < 6 || integers.size() % 2 != 0) return;
    gui::fillPolygonWithPaint(dc, gui::parsePaintText(style), rgbaFromColorRef(state.surfaceColor), integers);
  } else if (commandStartsWith(command, "strokeRoundRect(")) {
    // The line width is optional and is 1 when absent; "stroke=red width=2.5" draws with 2 after
    // truncation.
    if (!call("strokeRoundRect") || integers.size() != 5) return;
    std::string style = value("stroke");
    if (style.empty()) return;
    gui::strokeRoundRectWithPaint(dc, gui::parsePaintText(style), rgbaFromColorRef(state.borderColor), integers[0],
                                  integers[1], integers[2], integers[3], integers[4],
                                  lineWidthPixels(commandLineWidth(rest, 1.0)));
  } else if (commandStartsWith(command, "strokeOval(")) {
    if (!call("strokeOval") || integers.size() != 4) return;
    std::string style = value("stroke");
    if (style.empty()) return;
    gui::strokeOvalWithPaint(dc, gui::parsePaintText(style), rgbaFromColorRef(state.borderColor), integers[0],
                             integers[1], integers[2], integers[3], lineWidthPixels(commandLineWidth(rest, 1.0)));
  } else if (commandStartsWith(command, "fillText(") || commandStartsWith(command, "fillTextRaw(")) {
    // The parser tells the plain and the Raw form apart itself, so both are handed over under the
    // base name. The paint is read as a plain colour.
    TextCommand text = parseTextCommand(command, "fillText", "fill");
    if (!text.valid) return;
    drawTextRun(state, dc, colorRefOrFallback(gui::parseColorText(text.paintText), state.textColor), text.x, text.y,
                text.text, text.font);
  } else if (commandStartsWith(command, "strokeText(") || commandStartsWith(command, "strokeTextRaw(")) {
    TextCommand text = parseTextCommand(command, "strokeText", "stroke");
    if (!text.valid) return;
    drawTextRun(state, dc, colorRefOrFallback(gui::parseColorText(text.paintText), state.textColor), text.x, text.y,
                text.text, text.font);
  } else if (commandStartsWith(command, "strokeLine(")) {
    StrokeLineCommand line = parseStrokeLineCommand(command);
    if (!line.valid) return;
    gui::strokeLineWithPaint(dc, gui::parsePaintText(line.strokeText), rgbaFromColorRef(state.textColor), line.x1,
                             line.y1, line.x2, line.y2, lineWidthPixels(line.lineWidth));
  } else if (commandStartsWith(command, "strokeLines(")) {
    // Stricter than the recorded form: a count that is not a multiple of four drops the whole
    // command, so the loop below needs no check for a partial group.
    if (!call("strokeLines") || integers.size() < 4 || integers.size() % 4 != 0) return;
    std::string style = value("stroke");
    if (style.empty()) return;
    // Parsed once, ahead of the loop, and shared by all the lines.
    gui::Paint paint = gui::parsePaintText(style);
    gui::RgbaColor fallback = rgbaFromColorRef(state.textColor);
    std::int32_t line = lineWidthPixels(commandLineWidth(rest, 1.0));
    for (std::size_t i = 0; i < integers.size(); i += 4) {
      gui::strokeLineWithPaint(dc, paint, fallback, integers[i], integers[i + 1], integers[i + 2], integers[i + 3],
                               line);
    }
  }
}

} // namespace

// Splits at every comma, with no regard for quotes or brackets, and keeps empty pieces: "1, 2,,3"
// gives "1", "2", "" and "3". Empty text gives no pieces at all.
std::vector<std::string> splitCommandArguments(std::string_view text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    pieces.push_back(trimAsciiSpace(text.substr(start, end - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return pieces;
}

// Splits "name(1, 2) rest" into its integers and the trimmed remainder. Both outputs are cleared
// first, so a name that does not match leaves them empty. The number of integers is not judged
// here; callers have to check it.
bool parseCommandCall(std::string_view command, std::string_view name, std::vector<std::int32_t> &integers,
                      std::string &rest) {
  integers.clear();
  rest.clear();
  // The length test comes first, because it makes the index of the bracket valid.
  if (command.size() <= name.size() || command.substr(0, name.size()) != name || command[name.size()] != '(') {
    return false;
  }
  // The first closing bracket ends the arguments, so they cannot contain brackets themselves, but
  // the paint text behind them can, as in "fill=rgb(1, 2, 3)".
  std::size_t close = command.find(')');
  if (close == std::string_view::npos || close < name.size()) return false;
  std::string_view arguments = command.substr(name.size() + 1, close - name.size() - 1);
  rest = trimAsciiSpace(command.substr(close + 1));
  for (const std::string &piece : splitCommandArguments(arguments)) {
    // Empty pieces are dropped and do not count as zero, so "1,,2" gives two integers. A piece
    // without digits does count, as 0.
    if (piece.empty()) continue;
    integers.push_back(readInt32(piece));
  }
  return true;
}

// The value runs to the end of the text or to the last " width=", so it may contain spaces and
// commas: "stroke=rgb(1, 2, 3) width=2" gives "rgb(1, 2, 3)". A missing key gives an empty string,
// on which callers give up.
std::string commandPaintValue(std::string_view rest, std::string_view key) {
  std::string marker = std::string(key) + "=";
  std::size_t found = rest.find(marker);
  if (found == std::string_view::npos) return {};
  std::size_t start = found + marker.size();
  std::size_t end = rest.size();
  if (rest.size() >= 7) {
    std::size_t width = rest.rfind(" width=");
    if (width != std::string_view::npos && width > start) end = width;
  }
  return trimAsciiSpace(rest.substr(start, end - start));
}

// Reads the number after the last "width=". Missing, unreadable, zero, negative and NaN widths all
// give the fallback; a very large one is passed on and limited by lineWidthPixels.
double commandLineWidth(std::string_view rest, double fallback) {
  if (rest.size() < 6) return fallback;
  std::size_t found = rest.rfind("width=");
  if (found == std::string_view::npos) return fallback;
  std::string text = trimAsciiSpace(rest.substr(found + 6));
  double value = std::strtod(text.c_str(), nullptr);
  if (std::isnan(value) || !(value > 0)) return fallback;
  return value;
}

// valid is set last and needs exactly four integers and a stroke value, so callers must test it
// before they use the other fields.
StrokeLineCommand parseStrokeLineCommand(std::string_view command) {
  StrokeLineCommand line;
  std::vector<std::int32_t> integers;
  std::string rest;
  if (!parseCommandCall(command, "strokeLine", integers, rest) || integers.size() != 4) return line;
  line.x1 = integers[0];
  line.y1 = integers[1];
  line.x2 = integers[2];
  line.y2 = integers[3];
  line.lineWidth = commandLineWidth(rest, 1.0);
  line.strokeText = commandPaintValue(rest, "stroke");
  line.valid = !line.strokeText.empty();
  return line;
}

// Reads two forms. Raw puts the text last, as in "fillTextRaw(5, 9) font=14px Arial fill=red
// text=Hi, all"; the call form puts it first, as in "fillText(Hi, all, 5, 9, font=14px Arial,
// fill=red)". Both give the text "Hi, all" at 5, 9.
TextCommand parseTextCommand(std::string_view command, std::string_view name, std::string_view key) {
  TextCommand result;
  std::string raw = std::string(name) + "Raw(";
  if (commandStartsWith(command, raw)) {
    std::vector<std::int32_t> integers;
    std::string rest;
    if (!parseCommandCall(command, std::string(name) + "Raw", integers, rest) || integers.size() != 2) return result;
    // Font, paint and text are searched in this fixed order, each behind the one before. The text
    // takes all that remains, so it may itself contain " fill=" or " text=".
    std::size_t font = rest.find("font=");
    if (font == std::string::npos) return result;
    std::string keyMarker = " " + std::string(key) + "=";
    std::size_t paint = rest.find(keyMarker, font + 5);
    if (paint == std::string::npos) return result;
    std::size_t text = rest.find(" text=", paint + keyMarker.size());
    if (text == std::string::npos) return result;
    result.x = integers[0];
    result.y = integers[1];
    result.font = rest.substr(font + 5, paint - font - 5);
    result.paintText = rest.substr(paint + keyMarker.size(), text - paint - keyMarker.size());
    result.text = rest.substr(text + 6);
    result.valid = true;
    return result;
  }

  // The call form: the text may hold ", ", so the fields are found from
  // the end.
  if (command.size() < name.size() + 2 || command.substr(0, name.size()) != name || command[name.size()] != '(' ||
      command.back() != ')') {
    return result;
  }
  // In the example, f and p find the font and fill markers, d the separator between 5 and 9, and u
  // the one before 5. All that lies between the bracket and u is text, including its own ", ".
  std::size_t f = command.rfind(", font=");
  std::string paintMarker = ", " + std::string(key) + "=";
  std::size_t p = command.rfind(paintMarker);
  // f must not be 0, because the next search starts at f - 1, which would wrap round. The font
  // also has to stand before the paint.
  if (f == std::string_view::npos || p == std::string_view::npos || f >= p || f == 0) return result;
  std::size_t d = command.rfind(", ", f - 1);
  if (d == std::string_view::npos || d <= name.size() + 1) return result;
  std::size_t u = command.rfind(", ", d - 1);
  if (u == std::string_view::npos || u <= name.size()) return result;
  result.text = std::string(command.substr(name.size() + 1, u - name.size() - 1));
  result.x = readInt32(std::string(command.substr(u + 2, d - u - 2)));
  result.y = readInt32(std::string(command.substr(d + 2, f - d - 2)));
  result.font = std::string(command.substr(f + 7, p - f - 7));
  std::size_t paintStart = p + paintMarker.size();
  // Leaves out only the final bracket, so a colour such as "rgb(1, 2, 3)" keeps its own.
  result.paintText = std::string(command.substr(paintStart, command.size() - 1 - paintStart));
  result.valid = true;
  return result;
}

// Returns false when nothing was recorded, which sends the caller to the command strings. Text is
// held back while later commands keep clear of its clip; what is seen stays as recorded, because
// whatever could overlap it forces it out first.
bool replayNativePainterCommands(GuiWindowState &state, gui::Dc *dc, void *painter) {
  // The shared pointer keeps the commands alive while the pass points into them.
  std::shared_ptr<GuiPainterState> painterState = painterStateForReplay(painter);
  if (!painterState || painterState->commands.empty()) return false;
  ReplayPass pass;
  pass.dc = dc;
  pass.state = &state;
  // Saved before any clip is set, since each command's clip starts from this state.
  pass.savedIndex = dc->save();
  pass.pendingText.reserve(32);
  for (const PainterCommand &command : painterState->commands) {
    // An empty clip lets nothing show, so the command is skipped before it can force a flush.
    if (command.hasClip && (command.clipWidth < 1 || command.clipHeight < 1)) continue;
    if (!pass.pendingText.empty()) {
      // A command without a clip may draw anywhere, and so may held text without one. With text
      // clipped to x 0 to 50, a fill clipped to 60 to 90 on the same rows leaves it waiting, while
      // one clipped to 40 to 90 has it drawn first, so that the fill lands on top.
      bool flush = !command.hasClip;
      for (const PainterCommand *pending : pass.pendingText) {
        if (flush) break;
        flush = !pending->hasClip || clipsIntersect(*pending, command);
      }
      // All the held text goes out, not just the piece that overlaps, so text keeps its order
      // among itself.
      if (flush) flushPendingText(pass);
    }
    if (command.kind == PainterCommandKind::FillText || command.kind == PainterCommandKind::StrokeText) {
      pass.pendingText.push_back(&command);
    } else {
      drawPainterCommand(pass, command);
    }
  }
  // Text still waiting at the end is drawn here, before the caller's state comes back.
  flushPendingText(pass);
  if (pass.savedIndex != 0) dc->restore(pass.savedIndex);
  return true;
}

// Draws a single command string under whatever clip the context has; it neither saves nor changes
// it.
void drawCommandString(GuiWindowState &state, gui::Dc *dc, std::string_view command) {
  if (dc == nullptr || command.empty()) return;
  drawShapeString(state, dc, command);
}

// The recorded commands win: once they have been replayed, the string list is not read, so a
// Painter holding both draws only the former.
void replayPainterCommands(GuiWindowState &state, gui::Dc *dc, void *painter) {
  if (dc == nullptr || painter == nullptr) return;
  if (replayNativePainterCommands(state, dc, painter)) return;
  void *commands = nf::readReference<F::GuiCommands>(painter);
  if (commands == nullptr) return;
  std::int64_t size = zolv_collections_ArrayList_size(commands);
  for (std::int64_t i = 0; i < size; ++i) {
    auto *command = static_cast<const char *>(zolv_collections_ArrayList_operator_index(commands, i));
    // Null and empty entries are passed over, and the rest of the list is still drawn.
    if (command == nullptr || *command == '\0') continue;
    drawCommandString(state, dc, command);
  }
}

} // namespace zolv::runtime::gui::windows
