// The image commands of a Painter replay: an SVG icon drawn into its box in
// the colour the command names (the hover colour while hovered, the
// window's text colour when it names none), and part of an image file
// scaled into its box. A file that cannot be read or decoded, or an SVG
// document that is not valid, draws nothing; nothing is raised.
#pragma once

#include "runtime/lib/gui/paint/Colors.h"
#include "runtime/lib/gui/paint/Surface.h"

namespace zolv::runtime::gui::windows {

struct PainterCommand;

void drawSvgImageCommand(gui::Dc *dc, const PainterCommand &command, const gui::RgbaColor &textColor);
void drawRasterImageCommand(gui::Dc *dc, const PainterCommand &command);

} // namespace zolv::runtime::gui::windows
