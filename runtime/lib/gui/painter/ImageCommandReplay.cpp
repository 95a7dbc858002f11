#include "runtime/lib/gui/painter/ImageCommandReplay.h"

#include "runtime/lib/gui/images/ImageLoading.h"
#include "runtime/lib/gui/paint/ShapeDrawing.h"
#include "runtime/lib/gui/painter/PainterState.h"
#include "runtime/lib/gui/svg/SvgDocument.h"
#include "runtime/lib/gui/svg/SvgRendering.h"
#include "runtime/lib/gui/svg/SvgStyles.h"

#include <memory>
#include <string>

namespace zolv::runtime::gui::windows {

void drawSvgImageCommand(gui::Dc *dc, const PainterCommand &command, const gui::RgbaColor &textColor) {
  // The cached document, when there is a valid one.
  const std::shared_ptr<const SvgDocument> document = loadSvgDocument(command.text);
  if (!document || !document->valid) return;
  // The command's view box in place of the document's; the shared
  // document itself is never changed.
  SvgViewBox viewBox = svgDocumentViewBox(*document);
  if (command.sourceWidth > 0 && command.sourceHeight > 0) {
    viewBox = {static_cast<double>(command.sourceX), static_cast<double>(command.sourceY),
               static_cast<double>(command.sourceWidth), static_cast<double>(command.sourceHeight)};
  }
  // What currentColor stands for, else the window's text colour.
  gui::RgbaColor current = resolveSvgCurrentColor(*document, command.paintText, command.hovered, command.hoverColorText);
  if (!current.isSet) current = textColor;
  // Drawn into the box.
  renderSvgDocumentInViewBox(dc, *document, viewBox, current, textColor, command.x, command.y, command.width,
                             command.height);
}

void drawRasterImageCommand(gui::Dc *dc, const PainterCommand &command) {
  std::string error;
  const std::shared_ptr<RasterImageBuffer> image = loadRasterImage(command.text, &error);
  if (!image) return;
  gui::drawRasterImage(dc, *image, command.x, command.y, command.width, command.height, command.sourceX,
                       command.sourceY, command.sourceWidth, command.sourceHeight);
}

} // namespace zolv::runtime::gui::windows
