#include "runtime/lib/gui/paint/ImageExport.h"

#include "platform/FileReplace.h"

#include "runtime/core/frames/PendingErrors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <span>
#include <sstream>
#include <system_error>

namespace zolv::runtime::gui {

namespace {

// The largest pixel byte count whose file size still fits in 32 bits.
constexpr std::uint64_t kMaxBmpPixelBytes = 4294967241ull;

// Writes the pieces, one after another, into a temporary sibling of the
// target and moves it over the target; on failure the temporary is removed
// and an existing target stays as it was.
bool writePiecesToFile(const char *path, std::span<const std::string_view> pieces) {
  const std::filesystem::path target(path);
  std::filesystem::path temporary;
  std::error_code error;
  if (!platform::writeTemporarySibling(target, pieces, temporary, error)) return false;
  std::string failure;
  if (!platform::replaceFile(temporary, target, failure)) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

std::string_view bytesOf(const std::vector<std::uint8_t> &bytes) {
  return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

// The PNG signature.
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// The largest stored DEFLATE block.
constexpr std::uint64_t kMaxStoredBlock = 65535;
constexpr std::uint32_t kAdlerModulus = 65521;
// Bytes that may be summed before the Adler-32 sums must be reduced: the
// largest n with 255 * n * (n + 1) / 2 + (n + 1) * (65521 - 1) below 2^32.
constexpr std::size_t kAdlerRun = 5552;

// CRC-32 of PNG chunks (reflected polynomial 0xEDB88320), continued from
// crc, which starts as 0xFFFFFFFF and is complemented at the end.
std::uint32_t updateCrc32(std::uint32_t crc, const std::uint8_t *data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

std::uint32_t adler32(const std::vector<std::uint8_t> &bytes) {
  std::uint32_t s1 = 1;
  std::uint32_t s2 = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = std::min(bytes.size(), at + kAdlerRun);
    for (; at < end; ++at) {
      s1 += bytes[at];
      s2 += s1;
    }
    s1 %= kAdlerModulus;
    s2 %= kAdlerModulus;
  }
  return s2 << 16 | s1;
}

void appendText(std::vector<std::uint8_t> &out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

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

bool isValidPixelBuffer(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels) {
  if (width < 1 || height < 1) return false;
  return pixels.size() == static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
}

void appendUint32BigEndian(std::vector<std::uint8_t> &out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift & 0xFF));
}

void appendPngChunk(std::vector<std::uint8_t> &file, std::string_view type, const std::vector<std::uint8_t> &data) {
  appendUint32BigEndian(file, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeAt = file.size();
  appendText(file, type.substr(0, 4));
  std::uint32_t crc = updateCrc32(0xFFFFFFFFu, file.data() + typeAt, file.size() - typeAt);
  crc = updateCrc32(crc, data.data(), data.size());
  file.insert(file.end(), data.begin(), data.end());
  appendUint32BigEndian(file, ~crc);
}

bool writeBytesToFile(const char *path, const std::vector<std::uint8_t> &bytes) {
  if (path == nullptr || *path == '\0') return false;
  const std::array<std::string_view, 1> pieces{bytesOf(bytes)};
  return writePiecesToFile(path, std::span<const std::string_view>(pieces));
}

bool writePngFile(const char *path, std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels) {
  if (path == nullptr || *path == '\0' || !isValidPixelBuffer(width, height, pixels)) return false;
  // Raw scan lines: filter byte 0, then each pixel as red, green, blue, alpha.
  const auto columns = static_cast<std::size_t>(width);
  const auto rows = static_cast<std::size_t>(height);
  const std::size_t rowBytes = 1 + 4 * columns;
  const std::size_t rawSize = rows * rowBytes;
  std::vector<std::uint8_t> raw(rawSize);
  const std::uint8_t *in = pixels.data();
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t *out = raw.data() + y * rowBytes;
    *out++ = 0;
    for (std::size_t x = 0; x < columns; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
  // The zlib stream: header, stored blocks of at most 65535 bytes, Adler-32.
  std::vector<std::uint8_t> zlib;
  zlib.reserve(rawSize + 5 * (rawSize / kMaxStoredBlock) + 16);
  zlib.push_back(0x78);
  zlib.push_back(0x01);
  std::size_t at = 0;
  while (at < rawSize) {
    const auto length = static_cast<std::uint16_t>(std::min<std::uint64_t>(kMaxStoredBlock, rawSize - at));
    const auto complement = static_cast<std::uint16_t>(~length);
    zlib.push_back(at + length == rawSize ? 0x01 : 0x00);
    zlib.push_back(static_cast<std::uint8_t>(length & 0xFF));
    zlib.push_back(static_cast<std::uint8_t>(length >> 8));
    zlib.push_back(static_cast<std::uint8_t>(complement & 0xFF));
    zlib.push_back(static_cast<std::uint8_t>(complement >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  appendUint32BigEndian(zlib, adler32(raw));
  raw = {};
  // The file: signature, IHDR, one IDAT holding the whole stream, IEND.
  std::vector<std::uint8_t> header;
  header.reserve(13);
  appendUint32BigEndian(header, static_cast<std::uint32_t>(width));
  appendUint32BigEndian(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});
  std::vector<std::uint8_t> file;
  file.reserve(57 + zlib.size());
  file.insert(file.end(), kPngSignature.begin(), kPngSignature.end());
  appendPngChunk(file, "IHDR", header);
  appendPngChunk(file, "IDAT", zlib);
  appendPngChunk(file, "IEND", {});
  return writeBytesToFile(path, file);
}

bool writePdfFile(const char *path, std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels) {
  if (path == nullptr || *path == '\0' || !isValidPixelBuffer(width, height, pixels)) return false;
  // Image data: each pixel's red, green and blue composited over white.
  const std::size_t pixelCount = pixels.size() / 4;
  std::vector<std::uint8_t> image;
  image.reserve(pixelCount * 3);
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const std::uint8_t *pixel = pixels.data() + i * 4;
    const unsigned alpha = pixel[3];
    for (int channel : {2, 1, 0}) {
      const unsigned c = pixel[channel];
      image.push_back(static_cast<std::uint8_t>(((c - 255u) * alpha + 255u * 255u) / 255u));
    }
  }
  // An A4 page turned to the image's shape, the image fitted inside the margin and centred.
  const bool portrait = width < height;
  const double pageWidth = portrait ? 595.0 : 842.0;
  const double pageHeight = portrait ? 842.0 : 595.0;
  const double scale = std::min((pageWidth - 36.0) / width, (pageHeight - 36.0) / height);
  const double drawnWidth = width * scale;
  const double drawnHeight = height * scale;
  const double x = (pageWidth - drawnWidth) * 0.5;
  const double y = (pageHeight - drawnHeight) * 0.5;
  std::ostringstream content;
  content.imbue(std::locale::classic());
  content << std::fixed << std::setprecision(3) << "q " << drawnWidth << " 0 0 " << drawnHeight << ' ' << x << ' ' << y
          << " cm /Im0 Do Q";
  const std::string contentText = content.str();
  std::ostringstream page;
  page.imbue(std::locale::classic());
  page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << pageWidth << ' ' << pageHeight
       << "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>\nendobj\n";

  std::vector<std::uint8_t> out;
  out.reserve(1024 + image.size());
  std::array<std::uint64_t, 6> offsets{};
  const auto beginPdfObject = [&](int number) {
    offsets[static_cast<std::size_t>(number)] = out.size();
    appendText(out, std::to_string(number));
    appendText(out, " 0 obj\n");
  };
  appendText(out, "%PDF-1.4\n");
  beginPdfObject(1);
  appendText(out, "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  beginPdfObject(2);
  appendText(out, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
  beginPdfObject(3);
  appendText(out, page.str());
  beginPdfObject(4);
  appendText(out, "<< /Length " + std::to_string(contentText.size()) + " >>\nstream\n");
  appendText(out, contentText);
  appendText(out, "\nendstream\nendobj\n");
  beginPdfObject(5);
  appendText(out, "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                      std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                      std::to_string(image.size()) + " >>\nstream\n");
  out.insert(out.end(), image.begin(), image.end());
  appendText(out, "\nendstream\nendobj\n");
  const std::uint64_t xref = out.size();
  appendText(out, "xref\n0 6\n0000000000 65535 f \n");
  for (std::size_t n = 1; n <= 5; ++n) {
    std::string entry = std::to_string(offsets[n]);
    if (entry.size() < 10) entry.insert(0, 10 - entry.size(), '0');
    appendText(out, entry + " 00000 n \n");
  }
  appendText(out, "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  return writeBytesToFile(path, out);
}

bool writeBmpFile(const char *path, std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels) {
  // 1. and 2. A path, a size and pixels that fit a BMP file.
  if (path == nullptr || *path == '\0' || width < 1 || height < 1) return false;
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  if (pixels.size() != bytes || bytes > kMaxBmpPixelBytes) return false;
  // 3. to 5. The header and the pixels into a sibling, then over the target.
  const std::string header = bmpFileHeader(width, height);
  const std::array<std::string_view, 2> pieces{std::string_view(header), bytesOf(pixels)};
  return writePiecesToFile(path, std::span<const std::string_view>(pieces));
}

bool writeImageByExtension(const char *path, std::int32_t width, std::int32_t height,
                           const std::vector<std::uint8_t> &pixels) {
  if (path == nullptr || *path == '\0') return false;
  if (hasImageSuffix(path, ".bmp")) return writeBmpFile(path, width, height, pixels);
  if (hasImageSuffix(path, ".png")) return writePngFile(path, width, height, pixels);
  if (hasImageSuffix(path, ".pdf")) return writePdfFile(path, width, height, pixels);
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
