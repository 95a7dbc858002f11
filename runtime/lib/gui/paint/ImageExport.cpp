/*
 * Encodes 32-bit pixel buffers as BMP, PNG or PDF and puts the result at a path in one replacement
 * step. writeExportImage and writeCaptureImage are the raising entry points: they check path and
 * suffix, then call writers that report failure as false. Each writer validates path and pixels
 * first, prepares its bytes and ends in writePiecesToFile, the PDF one by way of writeBytesToFile.
 * PNG reorders each row and feeds it to zlib, PDF flattens the image over white, and BMP passes
 * the pixels through as they are.
 */
#include "runtime/lib/gui/paint/ImageExport.h"

#include "platform/FileReplace.h"

#include "runtime/core/frames/PendingErrors.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <new>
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
    // The overload with an error code does not throw, and its result is ignored because the call
    // is already reported as failed.
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

std::string_view bytesOf(std::span<const std::uint8_t> bytes) {
  // The view shares the caller's memory, so the bytes must outlive it.
  return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

// The PNG signature.
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// The compression level of PNG image data: zlib's fastest. On a drawing of
// 1920 x 1080 its default level takes three times as long for a file a
// third the size; the fastest still makes an export of flat shapes about a
// hundredth of the raw bytes.
constexpr int kPngCompressionLevel = Z_BEST_SPEED;

// CRC-32 of PNG chunks (reflected polynomial 0xEDB88320), eight bytes a
// step: kCrcTables[0] is the table of one byte, kCrcTables[k] that of a
// byte followed by k zero bytes.
struct CrcTables {
  std::uint32_t entries[8][256];
};

constexpr CrcTables makeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t crc = n;
    // The subtraction from zero makes a mask of all ones when the low bit is set and zero
    // otherwise, which applies the polynomial without a branch. For n = 128, seven shifts give 1
    // and the eighth gives 0xEDB88320.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    tables.entries[0][n] = crc;
  }
  // This needs the whole of table 0 first, since the low byte of previous can be any value, also
  // one above n. Each further table runs the entry before it through one more zero byte.
  for (std::uint32_t n = 0; n < 256; ++n) {
    for (int k = 1; k < 8; ++k) {
      const std::uint32_t previous = tables.entries[k - 1][n];
      tables.entries[k][n] = (previous >> 8) ^ tables.entries[0][previous & 0xFF];
    }
  }
  return tables;
}

// Being constexpr, the tables are computed at compile time, so no initialisation order matters.
constexpr CrcTables kCrcTables = makeCrcTables();

std::uint32_t littleEndian32(const std::uint8_t *p) {
  // Assembling single bytes works at any alignment and on any host byte order. The casts come
  // before the shifts because a byte promoted to int could overflow when shifted by 24.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The CRC continued from crc, which starts as 0xFFFFFFFF and is
// complemented at the end.
std::uint32_t updateCrc32(std::uint32_t crc, const std::uint8_t *data, std::size_t size) {
  const auto &t = kCrcTables.entries;
  for (; size >= 8; data += 8, size -= 8) {
    // The running CRC covers four bytes, so it is folded into the first four of the eight. The
    // first byte has seven bytes after it and uses table 7; the last has none and uses table 0.
    const std::uint32_t low = littleEndian32(data) ^ crc;
    const std::uint32_t high = littleEndian32(data + 4);
    crc = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^ t[3][high & 0xFF] ^
          t[2][high >> 8 & 0xFF] ^ t[1][high >> 16 & 0xFF] ^ t[0][high >> 24];
  }
  // Up to seven leftover bytes go one at a time. The 17 bytes of an IHDR type and data take two
  // wide steps and one of these.
  for (; size > 0; ++data, --size) crc = t[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Four pixels' blue, green, red, alpha as red, green, blue, alpha: bytes 0
// and 2 of each pixel swapped, two pixels a step.
void convertPixelsToRgba(const std::uint8_t *in, std::uint8_t *out, std::size_t count) {
  // The masks assume that the first byte in memory is the lowest of the word. A pixel stored as 10
  // 20 30 40 (hexadecimal) loads as 0x40302010; green and alpha stay, red moves down 16 bits and
  // blue up 16, giving 0x40102030, stored as 30 20 10 40.
  constexpr std::uint64_t kept = 0xFF00FF00FF00FF00ull;
  constexpr std::uint64_t low = 0x000000FF000000FFull;
  for (; count >= 2; count -= 2, in += 8, out += 8) {
    std::uint64_t word = 0;
    // memcpy allows any alignment, which matters because writePngFile's output row starts one byte
    // into its buffer.
    std::memcpy(&word, in, 8);
    word = (word & kept) | (word >> 16 & low) | (word & low) << 16;
    std::memcpy(out, &word, 8);
  }
  // An odd count leaves one pixel that the two-pixel step cannot take without reading past the
  // row.
  if (count == 1) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = in[3];
  }
}

void storeUint32BigEndian(std::uint8_t *out, std::uint32_t value) {
  // Each cast keeps the low eight bits. The function does not advance the pointer; the caller
  // does, and must have four bytes of room.
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

void appendText(std::vector<std::uint8_t> &out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void raiseExportError(std::string_view message) {
  // The message constants are views, while the raise takes null-terminated text, hence the copies.
  const std::string type(kExportErrorType);
  const std::string text(message);
  Zolv_raise(type.c_str(), text.c_str());
}

} // namespace

bool isValidExportSize(std::int64_t width, std::int64_t height) {
  // At the limit on both sides the pixels take 16384 * 16384 * 4 = 1073741824 bytes, which fits in
  // 32 bits. The file writers do not call this and rely on their own checks.
  return width >= 1 && height >= 1 && width <= kMaxExportExtent && height <= kMaxExportExtent;
}

bool hasImageSuffix(std::string_view path, std::string_view suffix) {
  if (path.size() < 4 || suffix.size() != 4) return false;
  const std::string_view tail = path.substr(path.size() - 4);
  for (std::size_t i = 0; i < 4; ++i) {
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // so both sides go through unsigned char.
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
  // The value 54 becomes the bytes 36 00 00 00 in hexadecimal.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift & 0xFF));
}

std::string bmpFileHeader(std::int32_t width, std::int32_t height) {
  // The product is taken in 64 bits and then cut to 32, so the caller has to rule out larger
  // images first, as writeBmpFile does. A 2 x 3 image gives 24 here and a file size of 78.
  const auto bytes = static_cast<std::uint32_t>(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4);
  std::string header;
  header.reserve(54);
  header += "BM";
  writeUint32LittleEndian(header, bytes + 54);
  writeUint16LittleEndian(header, 0);
  writeUint16LittleEndian(header, 0);
  // The pixels start at byte 54: 14 bytes of file header and the 40 bytes of the info header that
  // begins with the next field.
  writeUint32LittleEndian(header, 54);
  writeUint32LittleEndian(header, 40);
  writeUint32LittleEndian(header, static_cast<std::uint32_t>(width));
  // A negative height marks rows stored top to bottom, which matches the export pixels. Negating
  // in 64 bits avoids overflow; height 3 is written as 0xFFFFFFFD.
  writeUint32LittleEndian(header, static_cast<std::uint32_t>(-static_cast<std::int64_t>(height)));
  writeUint16LittleEndian(header, 1);
  // With 32 bits a pixel every row is a multiple of four bytes, so BMP's row padding never arises.
  writeUint16LittleEndian(header, 32);
  writeUint32LittleEndian(header, 0);
  writeUint32LittleEndian(header, bytes);
  writeUint32LittleEndian(header, 2835);
  writeUint32LittleEndian(header, 2835);
  writeUint32LittleEndian(header, 0);
  writeUint32LittleEndian(header, 0);
  return header;
}

bool isValidPixelBuffer(std::int32_t width, std::int32_t height, const std::uint8_t *pixelData,
                        std::size_t pixelSize) {
  const std::span<const std::uint8_t> pixels(pixelData, pixelSize);
  // This comes before the casts below, which would turn a negative side into a huge unsigned
  // number. It also means that an empty buffer never passes, since the smallest image needs four
  // bytes.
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
  // The CRC covers type and data but not the length, so it starts at typeAt. It is carried from
  // the type into the data and complemented only when it is stored. The data must not be the same
  // vector as file, which grows here.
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

bool writePngFile(const char *path, std::int32_t width, std::int32_t height, const std::uint8_t *pixelData,
                  std::size_t pixelSize) {
  const std::span<const std::uint8_t> pixels(pixelData, pixelSize);
  if (path == nullptr || *path == '\0' || !isValidPixelBuffer(width, height, pixels.data(), pixels.size())) {
    return false;
  }
  // The raw scan lines (filter byte 0, then red, green, blue, alpha) are
  // compressed by zlib into one zlib stream, the whole of the one IDAT
  // chunk: one pass over the pixels, each row through a buffer of its own,
  // the compressed bytes written straight into the file's buffer, which
  // holds the largest stream zlib can make of the raw bytes.
  const auto columns = static_cast<std::size_t>(width);
  const auto rows = static_cast<std::size_t>(height);
  // One filter byte precedes each row's pixels: a 2 x 2 image has rows of 9 bytes and 18 raw
  // bytes.
  const std::size_t rowBytes = 1 + 4 * columns;
  const std::size_t rawSize = rows * rowBytes;
  z_stream stream{};
  if (deflateInit(&stream, kPngCompressionLevel) != Z_OK) return false;
  // Frees zlib's state on every return below. It is declared only after deflateInit has succeeded.
  struct StreamEnd {
    z_stream &stream;
    ~StreamEnd() { deflateEnd(&stream); }
  } streamEnd{stream};
  const std::size_t streamBound = deflateBound(&stream, static_cast<uLong>(rawSize));
  // PNG limits a chunk's length to 2^31 - 1. The same check keeps the narrowing to uInt and to the
  // 32-bit length field below lossless.
  if (rawSize > 0x7FFFFFFFu || streamBound > 0x7FFFFFFFu) return false;
  // Signature, IHDR (25 bytes), IDAT's length and type, the stream, its
  // CRC, IEND (12 bytes).
  const std::size_t fileBound = 8 + 25 + 8 + streamBound + 4 + 12;
  // The nothrow form turns a failed allocation into a false result. The array is not zeroed, so
  // only bytes written below may reach the file.
  std::unique_ptr<std::uint8_t[]> file(new (std::nothrow) std::uint8_t[fileBound]);
  if (!file) return false;
  std::uint8_t *out = file.get();
  std::memcpy(out, kPngSignature.data(), kPngSignature.size());
  out += kPngSignature.size();
  // IHDR: the size, 8 bits a channel, colour type 6 (RGBA).
  storeUint32BigEndian(out, 13);
  std::memcpy(out + 4, "IHDR", 4);
  storeUint32BigEndian(out + 8, static_cast<std::uint32_t>(width));
  storeUint32BigEndian(out + 12, static_cast<std::uint32_t>(height));
  // Bit depth 8, colour type 6, then the standard compression and filter methods and no
  // interlacing.
  const std::uint8_t format[5] = {8, 6, 0, 0, 0};
  std::memcpy(out + 16, format, 5);
  // The chunk lies as length at 0, type at 4, data at 8 and CRC at 21. The CRC spans the 4 type
  // bytes and 13 data bytes.
  storeUint32BigEndian(out + 21, ~updateCrc32(0xFFFFFFFFu, out + 4, 17));
  out += 25;
  // IDAT: its length is known once the stream is complete.
  std::uint8_t *idat = out;
  std::memcpy(idat + 4, "IDAT", 4);
  // The stream goes right behind the length and type, so the compressed bytes need no second copy.
  stream.next_out = idat + 8;
  stream.avail_out = static_cast<uInt>(streamBound);
  std::vector<std::uint8_t> line(rowBytes);
  const std::uint8_t *in = pixels.data();
  for (std::size_t y = 0; y < rows; ++y) {
    line[0] = 0;
    convertPixelsToRgba(in, line.data() + 1, columns);
    in += 4 * columns;
    // The one line buffer can be refilled for each row because deflate must have taken all of it,
    // which the check after the call confirms.
    stream.next_in = line.data();
    stream.avail_in = static_cast<uInt>(rowBytes);
    const bool last = y + 1 == rows;
    const int result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    // The buffer holds the bound: every row is taken whole, and the last
    // ends the stream.
    if (result != (last ? Z_STREAM_END : Z_OK) || stream.avail_in != 0) return false;
  }
  // The true stream size is usually below the bound, so the length field, the CRC and the write
  // position follow total_out.
  const std::size_t streamSize = stream.total_out;
  storeUint32BigEndian(idat, static_cast<std::uint32_t>(streamSize));
  out = idat + 8 + streamSize;
  storeUint32BigEndian(out, ~updateCrc32(0xFFFFFFFFu, idat + 4, 4 + streamSize));
  out += 4;
  // IEND.
  storeUint32BigEndian(out, 0);
  std::memcpy(out + 4, "IEND", 4);
  storeUint32BigEndian(out + 8, ~updateCrc32(0xFFFFFFFFu, out + 4, 4));
  out += 12;
  // Only the bytes up to out are written; the unused rest of the allocation stays out of the file.
  const std::array<std::string_view, 1> pieces{
      std::string_view(reinterpret_cast<const char *>(file.get()), static_cast<std::size_t>(out - file.get()))};
  return writePiecesToFile(path, std::span<const std::string_view>(pieces));
}

bool writePdfFile(const char *path, std::int32_t width, std::int32_t height, const std::uint8_t *pixelData,
                  std::size_t pixelSize) {
  const std::span<const std::uint8_t> pixels(pixelData, pixelSize);
  if (path == nullptr || *path == '\0' || !isValidPixelBuffer(width, height, pixels.data(), pixels.size())) {
    return false;
  }
  // Image data: each pixel's red, green and blue composited over white.
  const std::size_t pixelCount = pixels.size() / 4;
  std::vector<std::uint8_t> image;
  image.reserve(pixelCount * 3);
  for (std::size_t i = 0; i < pixelCount; ++i) {
    const std::uint8_t *pixel = pixels.data() + i * 4;
    const unsigned alpha = pixel[3];
    // The source order is blue, green, red, so counting down yields the red, green, blue that
    // DeviceRGB expects.
    for (int channel : {2, 1, 0}) {
      const unsigned c = pixel[channel];
      // c - 255 wraps around in unsigned arithmetic, but the sum is never below zero and comes out
      // right. For c = 0 and alpha = 128 it is (65025 - 32640) / 255 = 127; alpha 0 gives white
      // and alpha 255 gives c itself.
      image.push_back(static_cast<std::uint8_t>(((c - 255u) * alpha + 255u * 255u) / 255u));
    }
  }
  // An A4 page turned to the image's shape, the image fitted inside the margin and centred.
  const bool portrait = width < height;
  const double pageWidth = portrait ? 595.0 : 842.0;
  const double pageHeight = portrait ? 842.0 : 595.0;
  // The 36 is the 18-point margin on both sides. A 100 x 50 image on the landscape page scales by
  // min(8.06, 11.18) = 8.06 to 806 x 403 and lands at x = 18, y = 96.
  const double scale = std::min((pageWidth - 36.0) / width, (pageHeight - 36.0) / height);
  const double drawnWidth = width * scale;
  const double drawnHeight = height * scale;
  const double x = (pageWidth - drawnWidth) * 0.5;
  const double y = (pageHeight - drawnHeight) * 0.5;
  std::ostringstream content;
  // The classic locale guarantees a decimal point and no digit grouping, whatever the global
  // locale is; PDF numbers allow nothing else.
  content.imbue(std::locale::classic());
  // PDF draws an image into the unit square, so the matrix carries the drawn size as its scale and
  // x and y as its shift. q and Q save and restore the graphics state around it.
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
  // Notes the object's byte position for the cross-reference table, so it has to run directly
  // before the object's own bytes. Slot 0 stays unused because entry 0 of the table is the free
  // one.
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
  // Length counts the content alone, without the line break added before endstream. The image
  // object below does the same.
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
    // Every table entry must be exactly 20 bytes, so the offset is padded to ten digits. Object 1
    // follows the nine bytes of the header line and gets 0000000009.
    if (entry.size() < 10) entry.insert(0, 10 - entry.size(), '0');
    appendText(out, entry + " 00000 n \n");
  }
  // Readers start from the end of the file: startxref leads to the table, and Root names object 1,
  // the catalogue. Size 6 counts the free entry too.
  appendText(out, "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  return writeBytesToFile(path, out);
}

bool writeBmpFile(const char *path, std::int32_t width, std::int32_t height, const std::uint8_t *pixelData,
                  std::size_t pixelSize) {
  const std::span<const std::uint8_t> pixels(pixelData, pixelSize);
  // And 2. A path, a size and pixels that fit a BMP file.
  if (path == nullptr || *path == '\0' || width < 1 || height < 1) return false;
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  // The upper limit leaves room for the 54 header bytes, so the 32-bit sizes in bmpFileHeader
  // cannot wrap.
  if (pixels.size() != bytes || bytes > kMaxBmpPixelBytes) return false;
  // To 5. The header and the pixels into a sibling, then over the target.
  const std::string header = bmpFileHeader(width, height);
  // Both pieces are views: header has to live until the write is done, and the pixels go out
  // without a copy.
  const std::array<std::string_view, 2> pieces{std::string_view(header), bytesOf(pixels)};
  return writePiecesToFile(path, std::span<const std::string_view>(pieces));
}

bool writeImageByExtension(const char *path, std::int32_t width, std::int32_t height,
                           const std::uint8_t *pixelData, std::size_t pixelSize) {
  const std::span<const std::uint8_t> pixels(pixelData, pixelSize);
  // This has to come first, because hasImageSuffix builds a string_view from the path, which is
  // undefined for a null pointer.
  if (path == nullptr || *path == '\0') return false;
  if (hasImageSuffix(path, ".bmp")) return writeBmpFile(path, width, height, pixels.data(), pixels.size());
  if (hasImageSuffix(path, ".png")) return writePngFile(path, width, height, pixels.data(), pixels.size());
  if (hasImageSuffix(path, ".pdf")) return writePdfFile(path, width, height, pixels.data(), pixels.size());
  return false;
}

void writeExportImage(const char *path, std::int32_t width, std::int32_t height,
                      const std::uint8_t *pixelData, std::size_t pixelSize) {
  const std::span<const std::uint8_t> pixels(pixelData, pixelSize);
  if (path == nullptr || *path == '\0') {
    raiseExportError(kExportPathEmptyMessage);
    return;
  }
  // Testing the suffix here separates an unsupported format from a failed write, since
  // writeImageByExtension answers false for both.
  if (!hasImageSuffix(path, ".bmp") && !hasImageSuffix(path, ".png") && !hasImageSuffix(path, ".pdf")) {
    raiseExportError(kUnsupportedExportMessage);
    return;
  }
  // Pixels of the wrong size end up here as well and raise the same message as a file that could
  // not be written.
  if (!writeImageByExtension(path, width, height, pixels.data(), pixels.size())) {
    raiseExportError(kCannotWriteExportMessage);
  }
}

void writeCaptureImage(const char *path, std::int32_t width, std::int32_t height, const std::uint8_t *pixels,
                       std::size_t size) {
  if (path == nullptr || *path == '\0') {
    raiseExportError(kCapturePathEmptyMessage);
    return;
  }
  if (!hasImageSuffix(path, ".bmp")) {
    raiseExportError(kCaptureBmpOnlyMessage);
    return;
  }
  // Calls the BMP writer directly, as the suffix has already been settled.
  if (!writeBmpFile(path, width, height, pixels, size)) raiseExportError(kCannotWriteCaptureMessage);
}

// The vector overloads from here on pass their data and size to the pointer versions. The extra
// size argument selects those, so the calls do not recurse.
bool isValidPixelBuffer(std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels) {
  return isValidPixelBuffer(width, height, pixels.data(), pixels.size());
}
bool writeBmpFile(const char *path, std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels) {
  return writeBmpFile(path, width, height, pixels.data(), pixels.size());
}
bool writePngFile(const char *path, std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels) {
  return writePngFile(path, width, height, pixels.data(), pixels.size());
}
bool writePdfFile(const char *path, std::int32_t width, std::int32_t height, const std::vector<std::uint8_t> &pixels) {
  return writePdfFile(path, width, height, pixels.data(), pixels.size());
}
bool writeImageByExtension(const char *path, std::int32_t width, std::int32_t height,
                           const std::vector<std::uint8_t> &pixels) {
  return writeImageByExtension(path, width, height, pixels.data(), pixels.size());
}
// With a supported path, an empty vector raises kCannotWriteExportMessage, because no writer
// accepts an empty buffer.
void writeExportImage(const char *path, std::int32_t width, std::int32_t height,
                      const std::vector<std::uint8_t> &pixels) {
  writeExportImage(path, width, height, pixels.data(), pixels.size());
}

} // namespace zolv::runtime::gui
