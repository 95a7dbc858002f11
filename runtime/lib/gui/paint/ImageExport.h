// Writing exported pixels to image files.
//
// Export pixels are width * height * 4 bytes, rows top to bottom without
// padding, each pixel blue, green, red, alpha. A file is written whole into
// a temporary sibling and then moved over the target, so a failed write
// leaves no partial file and an existing file unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/frames/RaisedErrors.h"

namespace zolv::runtime::gui {

inline constexpr std::string_view kExportErrorType = raised::IOException;
inline constexpr std::string_view kInvalidExportDimensionsMessage = "Invalid Painter export dimensions";
inline constexpr std::string_view kExportPathEmptyMessage = "Export path is empty";
inline constexpr std::string_view kUnsupportedExportMessage = "Painter.exportImage supports BMP, PNG and PDF files";
inline constexpr std::string_view kCannotWriteExportMessage = "Cannot write exported image";
inline constexpr std::string_view kCapturePathEmptyMessage = "Capture path is empty";
inline constexpr std::string_view kCaptureBmpOnlyMessage = "Window.capture currently supports BMP files (.bmp)";
inline constexpr std::string_view kCannotWriteCaptureMessage = "Cannot write capture image";

// The largest width or height of a Painter export.
inline constexpr std::int64_t kMaxExportExtent = 16384;

// Whether a Painter export may have this size: both sides 1..16384.
bool isValidExportSize(std::int64_t width, std::int64_t height);

// Whether the path's last four characters are the suffix (".bmp"), ASCII
// letter case ignored; a shorter path never matches.
bool hasImageSuffix(std::string_view path, std::string_view suffix);

// Appends the value's bytes, least significant first.
void writeUint16LittleEndian(std::string &out, std::uint16_t value);
void writeUint32LittleEndian(std::string &out, std::uint32_t value);

// The 54 header bytes of a 32-bit top-down BMP of the size.
std::string bmpFileHeader(std::int32_t width, std::int32_t height);

// Writes a 32-bit top-down BMP file; true when it was written completely.
// False for a null or empty path, a side below 1, pixels of another size
// than width * height * 4 or a file that would pass 4 GiB.
bool writeBmpFile(const char *path, std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels);

// Whether width and height are at least 1 and the pixels hold exactly
// width * height * 4 bytes (the product taken in 64 bits).
bool isValidPixelBuffer(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels);

// Appends the value's four bytes, most significant first.
void appendUint32BigEndian(std::vector<std::uint8_t> &out, std::uint32_t value);

// Appends one PNG chunk: the data length, the four type bytes, the data and
// the CRC-32 of type and data, numbers big-endian.
void appendPngChunk(std::vector<std::uint8_t> &file, std::string_view type, const std::vector<std::uint8_t> &data);

// Writes the bytes as the whole file at path (through a temporary sibling
// moved over it); true when every byte was written and the file replaced.
bool writeBytesToFile(const char *path, const std::vector<std::uint8_t> &bytes);

// Writes an 8-bit RGBA PNG file whose image data (rows of filter type 0) is
// one zlib stream compressed at zlib's fastest level; true when it was
// written completely. False for a null or empty path or pixels that fail
// isValidPixelBuffer; then no file is touched.
bool writePngFile(const char *path, std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels);

// Writes a one-page PDF 1.4 document: an A4 page (portrait when the image is
// taller than wide, landscape otherwise) showing the pixels composited over
// white, scaled to fit inside an 18-point margin and centred, as one
// uncompressed RGB image. True when it was written completely; false, with
// no file touched, for the input that writePngFile refuses.
bool writePdfFile(const char *path, std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels);

// Writes the pixels by the path's extension (".bmp", ".png" or ".pdf",
// letter case ignored; any other answers false); true when the writer
// succeeded.
bool writeImageByExtension(const char *path, std::int32_t width, std::int32_t height,
                           const std::vector<std::uint8_t> &pixels);

// writeImageByExtension for a Painter export, raising IOException with the
// export messages: an empty path, an extension other than BMP, PNG and PDF,
// a writer that failed.
void writeExportImage(const char *path, std::int32_t width, std::int32_t height,
                      const std::vector<std::uint8_t> &pixels);

// Writes a window capture as BMP, raising IOException with the capture
// messages: an empty path, a path not ending in ".bmp" (letter case
// ignored), a writer that failed.
void writeCaptureImage(const char *path, std::int32_t width, std::int32_t height, const std::uint8_t *pixels,
                       std::size_t size);

// The same over pixels held elsewhere (a surface's): size bytes at pixels.
bool isValidPixelBuffer(std::int32_t width, std::int32_t height, const std::uint8_t *pixels, std::size_t size);
bool writeBmpFile(const char *path, std::int32_t width, std::int32_t height, const std::uint8_t *pixels,
                  std::size_t size);
bool writePngFile(const char *path, std::int32_t width, std::int32_t height, const std::uint8_t *pixels,
                  std::size_t size);
bool writePdfFile(const char *path, std::int32_t width, std::int32_t height, const std::uint8_t *pixels,
                  std::size_t size);
bool writeImageByExtension(const char *path, std::int32_t width, std::int32_t height, const std::uint8_t *pixels,
                           std::size_t size);
void writeExportImage(const char *path, std::int32_t width, std::int32_t height, const std::uint8_t *pixels,
                      std::size_t size);

} // namespace zolv::runtime::gui
