// A decoded image: straight-alpha pixels, rows top to bottom, each pixel
// red, green, blue, alpha.
#pragma once

#include <cstdint>
#include <vector>

namespace zolv::runtime::gui {

struct RasterImageBuffer {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels; // width * height * 4 bytes
};

} // namespace zolv::runtime::gui
