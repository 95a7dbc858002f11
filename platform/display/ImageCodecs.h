// Decoding of PNG and JPEG files through libpng and TurboJPEG, recognised
// by their first bytes. Every decoder checks the header's size against the
// limits below before it allocates pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zolv::platform::display {

// The largest side and the largest pixel count any decoder accepts.
inline constexpr std::int64_t kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 28;

// True for a width and height of at least 1 within the limits.
bool isAcceptableImageSize(std::int64_t width, std::int64_t height);

enum class ImageCodecFormat { Other, Png, Jpeg };

// The format named by the file's signature, Other for every other file.
ImageCodecFormat detectImageCodecFormat(const std::uint8_t *data, std::size_t size);

enum class CodecOutcome {
  Decoded,
  CannotDecode,      // damaged, truncated or refused data
  InvalidDimensions, // a side of 0 or beyond the limits
};

// Straight RGBA rows from top to bottom, width * 4 bytes each.
struct CodecImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Decodes the first image of a PNG or JPEG file held in memory. On any
// outcome but Decoded the image is left empty.
CodecOutcome decodeCodecImage(const std::uint8_t *data, std::size_t size, CodecImage &image);

} // namespace zolv::platform::display
