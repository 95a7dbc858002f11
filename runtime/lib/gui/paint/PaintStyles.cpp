// The paint of a style object of the GUI library.
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/gui/paint/Colors.h"

#include "runtime/core/invocation/ReflectiveInvocation.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/gui/GuiFields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::runtime::gui {

namespace {

std::int32_t low32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

RgbaColor colorOfObject(const void *object) {
  return makeRgbaColor(low32(nf::readInt<F::GuiRed>(object)), low32(nf::readInt<F::GuiGreen>(object)),
                       low32(nf::readInt<F::GuiBlue>(object)), nf::readDouble<F::GuiAlpha>(object));
}

} // namespace

Paint paintFromStyle(void *style, std::string &text) {
  text.clear();
  Paint paint;
  // No style: no paint.
  if (style == nullptr) {
    text = "none";
    return paint;
  }
  // The simple class name.
  const char *typeName = Zolv_objectTypeName(style);
  std::string_view simpleName = typeName != nullptr ? typeName : "";
  if (const std::size_t dot = simpleName.rfind('.'); dot != std::string_view::npos) {
    simpleName.remove_prefix(dot + 1);
  }
  // A Color object.
  if (simpleName == "Color") {
    paint.color = colorOfObject(style);
    return paint;
  }
  // A LinearGradient object.
  if (simpleName == "LinearGradient") {
    paint.x0 = low32(nf::readInt<F::GuiX0>(style));
    paint.y0 = low32(nf::readInt<F::GuiY0>(style));
    paint.x1 = low32(nf::readInt<F::GuiX1>(style));
    paint.y1 = low32(nf::readInt<F::GuiY1>(style));
    void *stops = nf::readReference<F::GuiStops>(style);
    const std::int64_t count = stops != nullptr ? zolv_collections_ArrayList_size(stops) : 0;
    for (std::int64_t i = 0; i < count; ++i) {
      void *stop = zolv_collections_ArrayList_operator_index(stops, i);
      if (stop == nullptr) continue;
      double offset = nf::readDouble<F::GuiOffset>(stop);
      offset = std::isnan(offset) ? 0.0 : std::clamp(offset, 0.0, 1.0);
      void *color = nf::readReference<F::GuiColor>(stop);
      if (color == nullptr) continue;
      paint.stops.push_back({offset, colorOfObject(color)});
    }
    sortGradientStops(paint.stops);
    // No stop with a colour: no gradient, the default paint.
    if (paint.stops.empty()) return Paint();
    paint.isGradient = true;
    return paint;
  }
  // And 6. A string is its own text; any other object says its text.
  const char *styleText = nullptr;
  if (simpleName == "String") {
    styleText = static_cast<const char *>(style);
  } else {
    styleText = static_cast<const char *>(Zolv_invokeReflectedMethod(style, "toString", nullptr));
  }
  // The paint of the text.
  text = styleText != nullptr ? styleText : "none";
  return parsePaintText(text);
}

} // namespace zolv::runtime::gui
