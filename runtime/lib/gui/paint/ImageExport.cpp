#include "runtime/lib/gui/paint/ImageExport.h"

#include "platform/FileReplace.h"

#include "runtime/core/frames/PendingErrors.h"

#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>

namespace zolv::runtime::gui {

namespace {

// The largest pixel byte count whose file size still fits in 32 bits.
constexpr std::uint64_t kMaxBmpPixelBytes = 4294967241ull;

void raiseExportError(std::string_view message) {
  const std::string type(kExportErrorType);
  const std::string text(message);
  Zolv_raise(type.c_str(), text.c_str());
}

} // namespace

bool isValidExportSize(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxExportExtent && height <= kMaxExportExtent;
}

bool hasImageSuffix(std::string_view path, std::string_view suffix) {
  if (path.size() < 4 || suffix.size() != 4) return false;
  const std::string_view tail = path.substr(path.size() - 4);
  for (std::size_t i = 0; i < 4; ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

void writeUint16LittleEndian(std::string &out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8 & 0xFF));
}

void writeUint32LittleEndian(std::string &out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift & 0xFF));
}

std::string bmpFileHeader(std::int32_t width, std::int32_t height) {
  const auto bytes = static_cast<std::uint32_t>(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4);
  std::string header;
  header.reserve(54);
  header += "BM";
  writeUint32LittleEndian(header, bytes + 54);
  writeUint16LittleEndian(header, 0);
  writeUint16LittleEndian(header, 0);
  writeUint32LittleEndian(header, 54);
  writeUint32LittleEndian(header, 40);
  writeUint32LittleEndian(header, static_cast<std::uint32_t>(width));
  writeUint32LittleEndian(header, static_cast<std::uint32_t>(-static_cast<std::int64_t>(height)));
  writeUint16LittleEndian(header, 1);
  writeUint16LittleEndian(header, 32);
  writeUint32LittleEndian(header, 0);
  writeUint32LittleEndian(header, bytes);
  writeUint32LittleEndian(header, 2835);
  writeUint32LittleEndian(header, 2835);
  writeUint32LittleEndian(header, 0);
  writeUint32LittleEndian(header, 0);
  return header;
}

bool writeBmpFile(const char *path, std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels) {
  // 1. and 2. A path, a size and pixels that fit a BMP file.
  if (path == nullptr || *path == '\0' || width < 1 || height < 1) return false;
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  if (pixels.size() != bytes || bytes > kMaxBmpPixelBytes) return false;
  // 3. to 5. The header and the pixels into a sibling, then over the target.
  const std::filesystem::path target(path);
  const std::string header = bmpFileHeader(width, height);
  const std::array<std::string_view, 2> pieces{
      std::string_view(header), std::string_view(reinterpret_cast<const char *>(pixels.data()), pixels.size())};
  std::filesystem::path temporary;
  std::error_code error;
  if (!platform::writeTemporarySibling(target, std::span<const std::string_view>(pieces), temporary, error)) {
    return false;
  }
  std::string failure;
  if (!platform::replaceFile(temporary, target, failure)) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

bool writeImageByExtension(const char *path, std::int32_t width, std::int32_t height,
                           const std::vector<std::uint8_t> &pixels) {
  if (path == nullptr || *path == '\0') return false;
  if (hasImageSuffix(path, ".bmp")) return writeBmpFile(path, width, height, pixels);
  // PNG and PDF files have no writer yet.
  return false;
}

void writeExportImage(const char *path, std::int32_t width, std::int32_t height,
                      const std::vector<std::uint8_t> &pixels) {
  if (path == nullptr || *path == '\0') {
    raiseExportError(kExportPathEmptyMessage);
    return;
  }
  if (!hasImageSuffix(path, ".bmp") && !hasImageSuffix(path, ".png") && !hasImageSuffix(path, ".pdf")) {
    raiseExportError(kUnsupportedExportMessage);
    return;
  }
  if (!writeImageByExtension(path, width, height, pixels)) raiseExportError(kCannotWriteExportMessage);
}

} // namespace zolv::runtime::gui
