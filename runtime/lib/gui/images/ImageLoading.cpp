/*
 * Turns an image path into a shared pixel buffer, or into an error text. loadRasterImage resolves
 * the path, looks it up in a process-wide cache, and on a miss reads the file, offers the bytes to
 * the codecs and then to the BMP reader, and stores the result. Failures travel between these
 * steps as a message string, and an empty message after reading means that the read succeeded. The
 * two native functions at the end go through the same loader and turn its message into a raised
 * exception.
 */
#include "runtime/lib/gui/images/ImageLoading.h"

#include "platform/display/ImageCodecs.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace zolv::runtime::gui {
namespace {

namespace display = zolv::platform::display;

// Held for the lookup and again for the store, but not while the file is read and decoded. Two
// threads that miss on the same path may therefore both decode it, and the later store replaces
// the earlier entry.
std::mutex rasterImageCacheMutex;
// The map is allocated on first use and never freed, so it outlives static destruction. Callers
// must hold rasterImageCacheMutex while they use the reference.
std::unordered_map<std::string, std::weak_ptr<RasterImageBuffer>> &rasterImageCache() {
  static auto *cache = new std::unordered_map<std::string, std::weak_ptr<RasterImageBuffer>>();
  return *cache;
}

// Does no bounds check: the caller must know that at + 3 is inside the buffer. The bytes 36 00 00
// 00 (hexadecimal) read as 54.
std::uint32_t readU32(const std::vector<std::uint8_t> &bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
std::uint16_t readU16(const std::vector<std::uint8_t> &bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

} // namespace

std::string resolveImagePath(std::string_view path) {
  if (path.empty()) return std::string();
  // Building or joining paths can throw. The path is then used as it was given, so callers get a
  // usable string either way.
  try {
    std::filesystem::path value{std::string(path)};
    if (!value.is_absolute()) {
      std::error_code failure;
      const std::filesystem::path current = std::filesystem::current_path(failure);
      if (failure) return std::string(path);
      value = current / value;
    }
    // Folding "." and ".." lets different spellings share one cache key: "/a/b/../c.png" becomes
    // "/a/c.png". Symbolic links are not followed, so a file reached through a link has a second
    // key.
    return value.lexically_normal().string();
  } catch (...) {
    return std::string(path);
  }
}

std::vector<std::uint8_t> readImageFileBytes(const std::string &resolved, std::string &message) {
  std::error_code failure;
  std::ifstream file;
  // On some systems a directory can be opened as a stream, so it is ruled out first. The stream
  // then stays closed and the next test reports it like a missing file.
  if (!std::filesystem::is_directory(resolved, failure)) file.open(resolved, std::ios::binary);
  if (!file.is_open() || !file) {
    message = "Cannot open image file: " + resolved;
    return {};
  }
  file.seekg(0, std::ios::end);
  // tellg answers -1 when the position can't be had, hence the signed type and the test before the
  // cast to size_t.
  const std::streamoff size = file.tellg();
  if (size < 0) {
    message = "Cannot determine image file size: " + resolved;
    return {};
  }
  file.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (size > 0 && !file.read(reinterpret_cast<char *>(bytes.data()), size)) {
    message = "Cannot read image file: " + resolved;
    return {};
  }
  return bytes;
}

std::shared_ptr<RasterImageBuffer> decodeCodecImage(const std::string &resolved, const std::vector<std::uint8_t> &bytes,
                                                    std::string &message) {
  // An empty file gets its message here. decodeBmpImage returns null for empty bytes without
  // touching the message, so this text survives.
  if (bytes.empty()) {
    message = "Cannot decode image: " + resolved;
    return nullptr;
  }
  // Null with the message untouched means "not a codec format", which leaves the file to the BMP
  // reader.
  if (display::detectImageCodecFormat(bytes.data(), bytes.size()) == display::ImageCodecFormat::Other) return nullptr;
  display::CodecImage decoded;
  switch (display::decodeCodecImage(bytes.data(), bytes.size(), decoded)) {
  case display::CodecOutcome::Decoded: break;
  case display::CodecOutcome::InvalidDimensions: message = "Invalid image dimensions: " + resolved; return nullptr;
  case display::CodecOutcome::CannotDecode: message = "Cannot decode image: " + resolved; return nullptr;
  }
  auto image = std::make_shared<RasterImageBuffer>();
  image->width = decoded.width;
  image->height = decoded.height;
  image->pixels = std::move(decoded.pixels);
  return image;
}

std::shared_ptr<RasterImageBuffer> decodeBmpImage(const std::string &resolved, const std::vector<std::uint8_t> &bytes,
                                                  std::string &message) {
  if (bytes.empty()) return nullptr;
  const auto fail = [&](const char *what) {
    message = what + resolved;
    return nullptr;
  };
  const std::uint64_t fileSize = bytes.size();
  // Neither codec's signature nor "BM": the file is named for what it is
  // not, whatever its name says.
  if (fileSize < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
    message = resolved + " is not a PNG, JPEG or BMP image";
    return nullptr;
  }
  // 54 bytes are the 14-byte file header and the smallest accepted info header of 40. Past this
  // test the fixed offsets read below, up to byte 33, are in range.
  if (fileSize < 54) return fail("Invalid BMP image: ");
  // Offsets and sizes from the file are widened to 64 bits, so the sums checked against fileSize
  // can't wrap round.
  const std::uint64_t dataOffset = readU32(bytes, 10);
  const std::uint64_t headerSize = readU32(bytes, 14);
  if (headerSize < 40 || 14 + headerSize > fileSize) return fail("Unsupported BMP header: ");
  const auto width = static_cast<std::int32_t>(readU32(bytes, 18));
  const auto height = static_cast<std::int32_t>(readU32(bytes, 22));
  const std::uint16_t planes = readU16(bytes, 26);
  const std::uint16_t bitsPerPixel = readU16(bytes, 28);
  const std::uint32_t compression = readU32(bytes, 30);
  if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1 || compression != 0)
    return fail("Unsupported BMP layout: ");
  if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return fail("Unsupported BMP bit depth: ");
  // A negative height marks rows stored top-down. INT32_MIN was refused above because its
  // magnitude does not fit the 32-bit height of the buffer.
  const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
  if (!display::isAcceptableImageSize(width, rows)) return fail("Invalid image dimensions: ");
  // Rows are padded to a multiple of four bytes. Three pixels of 24 bits give (72 + 31) / 32 * 4 =
  // 12 bytes: nine of colour and three of padding.
  const std::uint64_t stride = (static_cast<std::uint64_t>(bitsPerPixel) * static_cast<std::uint64_t>(width) + 31) / 32 * 4;
  // Covers the whole pixel array at once, so the row loop below reads through source without
  // further checks.
  if (dataOffset + static_cast<std::uint64_t>(rows) * stride > fileSize) return fail("Truncated BMP pixel data: ");
  const std::uint64_t paletteStart = 14 + headerSize;
  // The palette is taken to run from the end of the header to the pixel data. With a 40-byte
  // header and data at 1078 that is 1024 bytes, or 256 entries of four.
  const std::uint64_t paletteLength = dataOffset > paletteStart ? dataOffset - paletteStart : 0;
  if (bitsPerPixel == 8 && paletteLength < 4) return fail("Missing BMP palette: ");

  auto image = std::make_shared<RasterImageBuffer>();
  image->width = width;
  image->height = static_cast<std::int32_t>(rows);
  image->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows) * 4, 0);
  bool anyAlpha = false;
  for (std::int64_t r = 0; r < rows; ++r) {
    // Output rows run top-down. For a bottom-up file of three rows, output row 0 comes from stored
    // row 2.
    const std::int64_t stored = height < 0 ? r : rows - 1 - r;
    const std::uint8_t *source = bytes.data() + dataOffset + static_cast<std::uint64_t>(stored) * stride;
    std::uint8_t *out = image->pixels.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width) * 4;
    for (std::int32_t c = 0; c < width; ++c, out += 4) {
      if (bitsPerPixel == 8) {
        const std::uint64_t entry = static_cast<std::uint64_t>(source[c]) * 4;
        // entry + 2 is the last byte read from an entry. With two entries (8 bytes), index 2 gives
        // 8 + 2 >= 8 and fails.
        if (entry + 2 >= paletteLength) return fail("Invalid BMP palette index: ");
        const std::uint8_t *colour = bytes.data() + paletteStart + entry;
        out[0] = colour[2], out[1] = colour[1], out[2] = colour[0], out[3] = 255;
      } else if (bitsPerPixel == 24) {
        const std::uint8_t *pixel = source + 3 * static_cast<std::size_t>(c);
        out[0] = pixel[2], out[1] = pixel[1], out[2] = pixel[0], out[3] = 255;
      } else {
        const std::uint8_t *pixel = source + 4 * static_cast<std::size_t>(c);
        out[0] = pixel[2], out[1] = pixel[1], out[2] = pixel[0], out[3] = pixel[3];
        anyAlpha = anyAlpha || pixel[3] != 0;
      }
    }
  }
  // A 32-bit file whose alpha bytes are all zero is taken to carry no alpha and made opaque, or it
  // would draw as nothing. One non-zero alpha keeps every value as stored.
  if (bitsPerPixel == 32 && !anyAlpha)
    for (std::size_t at = 3; at < image->pixels.size(); at += 4) image->pixels[at] = 255;
  return image;
}

std::shared_ptr<RasterImageBuffer> loadRasterImage(std::string_view path, std::string *error) {
  if (path.empty()) {
    if (error) *error = "Image filename cannot be empty";
    return nullptr;
  }
  const std::string resolved = resolveImagePath(path);
  {
    std::lock_guard lock(rasterImageCacheMutex);
    auto &cache = rasterImageCache();
    if (auto found = cache.find(resolved); found != cache.end()) {
      // lock() takes a strong reference in one step, so the buffer can't vanish between test and
      // use. A hit does not look at the file again: changes on disk show only after the last
      // holder lets go.
      if (auto alive = found->second.lock()) return alive;
      cache.erase(found);
    }
  }
  std::string message;
  std::shared_ptr<RasterImageBuffer> image;
  const std::vector<std::uint8_t> bytes = readImageFileBytes(resolved, message);
  if (message.empty()) {
    image = decodeCodecImage(resolved, bytes, message);
    // The format is asked again so that a damaged PNG or JPEG keeps the codec's message instead of
    // being reported as no known image.
    if (!image && display::detectImageCodecFormat(bytes.data(), bytes.size()) == display::ImageCodecFormat::Other)
      image = decodeBmpImage(resolved, bytes, message);
  }
  if (image) {
    std::lock_guard lock(rasterImageCacheMutex);
    rasterImageCache()[resolved] = image;
    return image;
  }
  if (error) *error = message.empty() ? "Unsupported image format: " + std::string(path) : message;
  return nullptr;
}

} // namespace zolv::runtime::gui

namespace {

constexpr const char *kImageErrorType = zolv::runtime::raised::IOException;

// A null path is treated as empty and raises. The buffer is released on return, so unless
// something else holds the image, asking for width and then height decodes the file twice.
std::int64_t loadedSide(const char *path, bool width) {
  std::string error;
  const auto image = zolv::runtime::gui::loadRasterImage(path ? path : "", &error);
  if (!image) {
    Zolv_raise(kImageErrorType, error.c_str());
    return 0;
  }
  return width ? image->width : image->height;
}

} // namespace

extern "C" std::int64_t zolv_gui_images_RasterImage__widthNative(const char *path) { return loadedSide(path, true); }
extern "C" std::int64_t zolv_gui_images_RasterImage__heightNative(const char *path) { return loadedSide(path, false); }
