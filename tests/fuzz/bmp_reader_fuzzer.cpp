// libFuzzer target of the built-in BMP reader: arbitrary bytes read as a
// BMP file. A decoded image must hold exactly width x height RGBA pixels
// within the side limits and fit in what the input could describe; a
// refusal must say why, naming the file (a file that is no BMP at all is
// named for what it is not).
#include "runtime/lib/gui/images/ImageLoading.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void require(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "BMP reader fuzzer: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  const std::string name = "/fuzz/image.bmp";
  std::string message;
  const auto image = zolv::runtime::gui::decodeBmpImage(name, bytes, message);
  if (!image) {
    // A reason followed by the file, or the file named for what it is not.
    const bool reason = !message.empty() && (message.ends_with(name) ||
                                             message == name + " is not a PNG, JPEG or BMP image");
    require(bytes.empty() || reason, "a refusal without its reason");
    return 0;
  }
  require(image->width >= 1 && image->height >= 1, "an image without pixels");
  require(image->width <= 16384 && image->height <= 16384, "a side above the limit");
  const std::uint64_t count = static_cast<std::uint64_t>(image->width) * static_cast<std::uint64_t>(image->height);
  require(image->pixels.size() == count * 4, "a pixel buffer of the wrong size");
  // Every pixel came from at least one byte of the file.
  require(count <= bytes.size(), "more pixels than the file holds");
  return 0;
}
