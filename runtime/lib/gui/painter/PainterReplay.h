// Replaying a Painter onto a Dc for a window: the commands its natives
// recorded when there are any, else the command texts of its "_commands"
// list ("fillRect(10, 20, 100, 40) fill=#3366ff"). Replay applies each
// command's clip, resolves its paint and falls back to the window's theme
// colours where the paint has none. Malformed commands are skipped; nothing
// is raised.
#pragma once

#include "runtime/lib/gui/paint/Surface.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::runtime::gui::windows {

struct GuiWindowState;

// Draws the painter onto the Dc; nothing for a null Dc or painter.
void replayPainterCommands(GuiWindowState &state, gui::Dc *dc, void *painter);

// Draws the recorded commands; false when the painter has none (then the
// command texts are drawn).
bool replayNativePainterCommands(GuiWindowState &state, gui::Dc *dc, void *painter);

// Draws one command text (the texts of "_commands").
void drawCommandString(GuiWindowState &state, gui::Dc *dc, std::string_view command);

// The pieces of the command-text language.
std::vector<std::string> splitCommandArguments(std::string_view text);
// name "(" integers ")" rest: false unless the command starts with name and
// "(" and holds a ")"; `rest` is what follows the first ")", trimmed.
bool parseCommandCall(std::string_view command, std::string_view name, std::vector<std::int32_t> &integers,
                      std::string &rest);
// The value after "key=" up to a later " width=", trimmed; empty when absent.
std::string commandPaintValue(std::string_view rest, std::string_view key);
// The number after the last "width=" when positive, else the fallback.
double commandLineWidth(std::string_view rest, double fallback);

struct StrokeLineCommand {
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
  double lineWidth = 1.0;
  std::string strokeText;
  bool valid = false;
};
StrokeLineCommand parseStrokeLineCommand(std::string_view command);

struct TextCommand {
  std::string text;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string font;
  std::string paintText;
  bool valid = false;
};
// name is "fillText" (key "fill") or "strokeText" (key "stroke"); the raw
// form name "Raw(" x, y ") font=... key=... text=..." or the call form
// name "(" text, x, y, font=..., key=... ")".
TextCommand parseTextCommand(std::string_view command, std::string_view name, std::string_view key);

} // namespace zolv::runtime::gui::windows
