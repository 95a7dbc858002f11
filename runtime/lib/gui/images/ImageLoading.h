// Loading image files into straight-RGBA buffers: PNG and JPEG through the
// display layer's codecs (chosen by the file's first bytes), every other
// file through the built-in reader of uncompressed BMP files. Decoded
// buffers are shared through a cache of weak references keyed by the
// absolute path, so a file is decoded once while some holder keeps it.
#pragma once

#include "runtime/lib/gui/paint/RasterImageBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::runtime::gui {

// The buffer of the image at path, null on failure; only then is *error
// (when given) written.
std::shared_ptr<RasterImageBuffer> loadRasterImage(std::string_view path, std::string *error);

// The absolute, lexically normal form of path (against the current
// directory); the file system is not consulted. Empty stays empty.
std::string resolveImagePath(std::string_view path);

// The whole file; empty on failure (message written) and for an empty file
// (message untouched).
std::vector<std::uint8_t> readImageFileBytes(const std::string &resolved, std::string &message);

// PNG or JPEG bytes through the codecs; null for any other file, with the
// message written on every failure.
std::shared_ptr<RasterImageBuffer> decodeCodecImage(const std::string &resolved, const std::vector<std::uint8_t> &bytes,
                                                    std::string &message);

// An uncompressed BMP file of 8, 24 or 32 bits per pixel; null with the
// message written on failure. A file that does not begin with "BM" is
// "<path> is not a PNG, JPEG or BMP image" (it reached this reader because
// neither codec knew its first bytes).
std::shared_ptr<RasterImageBuffer> decodeBmpImage(const std::string &resolved, const std::vector<std::uint8_t> &bytes,
                                                  std::string &message);

} // namespace zolv::runtime::gui

extern "C" {
// RasterImage._widthNative(path) and _heightNative(path): the image's side,
// or 0 after raising zolv.io.IOException with the loader's message.
std::int64_t zolv_gui_images_RasterImage__widthNative(const char *path);
std::int64_t zolv_gui_images_RasterImage__heightNative(const char *path);
}
