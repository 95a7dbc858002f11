/*
 * Turns the bytes of a PNG or JPEG file into tightly packed 8-bit RGBA rows. decodeCodecImage
 * picks the decoder from the leading bytes, and that decoder must see its library's function table
 * load before pngLibrary or jpegLibrary may be used. The PNG path leaves libpng by longjmp on an
 * error, so whatever has to outlive the jump sits in a PngRead owned by decodePng. The JPEG path
 * decodes into a buffer of its own and hands it over only on success. Damaged or refused data
 * comes back as a CodecOutcome, with the image emptied.
 */
#include "platform/display/ImageCodecs.h"

#include "platform/display/ImageFunctions.h"

#include <csetjmp>
#include <cstring>
#include <string>
#include <utility>

namespace zolv::platform::display {

// The sides are bounded before they are multiplied, so the product cannot overflow. With the
// present limits 16384 x 16384 is exactly 1 << 28 and still passes.
bool isAcceptableImageSize(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

ImageCodecFormat detectImageCodecFormat(const std::uint8_t *data, std::size_t size) {
  static constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Each length test comes before the bytes are touched, so an empty or very short buffer falls
  // through to Other.
  if (size >= 8 && std::memcmp(data, pngSignature, 8) == 0) return ImageCodecFormat::Png;
  if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return ImageCodecFormat::Jpeg;
  return ImageCodecFormat::Other;
}

namespace {

// The libraries' tables: loaded by the first decode of their format, which
// checks that they are there before anything else calls these.
const PngFunctions &pngLibrary() {
  // The reason is dropped here and the pointer is dereferenced unchecked: call this only after
  // loadPngFunctions has returned a table.
  std::string unavailable;
  return *loadPngFunctions(unavailable);
}
const JpegFunctions &jpegLibrary() {
  std::string unavailable;
  return *loadJpegFunctions(unavailable);
}

// The largest ancillary chunk libpng may allocate, and the most ancillary
// chunks it keeps: a hostile file cannot make it hold more.
constexpr png_alloc_size_t kPngChunkLimit = 8u << 20;
constexpr png_uint_32 kPngChunkCacheLimit = 1000;

// The read position in the caller's bytes. `at` never passes `size`, which keeps the subtraction
// in readPngBytes from wrapping.
struct PngSource {
  const std::uint8_t *data;
  std::size_t size;
  std::size_t at;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t count) {
  auto *source = static_cast<PngSource *>(pngLibrary().png_get_io_ptr(png));
  // png_error does not return: it ends in leavePngRead, which jumps out, so the copy below runs
  // only when enough bytes are left.
  if (count > source->size - source->at) pngLibrary().png_error(png, "truncated file");
  std::memcpy(out, source->data + source->at, count);
  source->at += count;
}

void ignorePngWarning(png_structp, png_const_charp) {}
// Failures reach the caller as an outcome, never as text on stderr.
[[noreturn]] void leavePngRead(png_structp png, png_const_charp) { pngLibrary().png_longjmp(png, 1); }

// Lives in decodePng's frame, outside the function that longjmp leaves, so the row table is still
// destroyed normally. The outcome starts as CannotDecode and therefore already holds the right
// answer when a jump cuts the read short.
struct PngRead {
  PngSource source;
  CodecImage *image;
  std::vector<png_bytep> rows;
  CodecOutcome outcome = CodecOutcome::CannotDecode;
};

// Holds no object with a destructor: libpng leaves it by longjmp.
void runPngRead(png_structp png, png_infop info, PngRead &read) {
  // Returns 0 when the jump point is set and nonzero when leavePngRead jumps back to it. It must
  // come before the other libpng calls here, since any of them may raise an error.
  if (setjmp(*pngLibrary().png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) return;
  pngLibrary().png_set_read_fn(png, &read.source, readPngBytes);
  pngLibrary().png_set_user_limits(png, static_cast<png_uint_32>(kMaxImageSide), static_cast<png_uint_32>(kMaxImageSide));
  pngLibrary().png_set_chunk_malloc_max(png, kPngChunkLimit);
  pngLibrary().png_set_chunk_cache_max(png, kPngChunkCacheLimit);
  pngLibrary().png_read_info(png, info);
  const png_uint_32 width = pngLibrary().png_get_image_width(png, info);
  const png_uint_32 height = pngLibrary().png_get_image_height(png, info);
  if (!isAcceptableImageSize(width, height)) {
    read.outcome = CodecOutcome::InvalidDimensions;
    return;
  }
  // These requests bring every PNG colour type to four bytes per pixel: palettes, low bit depths
  // and transparency chunks are expanded, 16-bit samples cut to 8, grey spread to RGB, and an
  // opaque alpha added where there is none. They take effect in png_read_update_info, so the row
  // size is asked for only after it.
  pngLibrary().png_set_expand(png);
  pngLibrary().png_set_strip_16(png);
  pngLibrary().png_set_gray_to_rgb(png);
  pngLibrary().png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  pngLibrary().png_set_interlace_handling(png);
  pngLibrary().png_read_update_info(png, info);
  // The row pointers below are spaced width * 4 bytes apart. A longer row would write past its
  // place, so any other size is refused.
  if (pngLibrary().png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) return;
  CodecImage &image = *read.image;
  image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  read.rows.resize(height);
  // The pointers lead into image.pixels, which must not be resized until png_read_image is done.
  for (png_uint_32 y = 0; y < height; ++y) read.rows[y] = image.pixels.data() + static_cast<std::size_t>(y) * width * 4;
  pngLibrary().png_read_image(png, read.rows.data());
  image.width = static_cast<std::int32_t>(width);
  image.height = static_cast<std::int32_t>(height);
  // Set last, so that an error at any earlier step leaves the outcome as a failure.
  read.outcome = CodecOutcome::Decoded;
}

// Reads four bytes, most significant first: 00 00 01 00 gives 256. The result is unsigned, so a
// side with its top bit set is judged as huge and not as negative.
std::uint32_t bigEndian32(const std::uint8_t *at) {
  return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
         static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

CodecOutcome decodePng(const std::uint8_t *data, std::size_t size, CodecImage &image) {
  // The first chunk is the header: its size is judged before libpng reads it
  // (libpng would only call a side of 0 or beyond its limits a damaged file).
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0 &&
      !isAcceptableImageSize(bigEndian32(data + 16), bigEndian32(data + 20)))
    return CodecOutcome::InvalidDimensions;
  // Without the library no PNG file can be decoded.
  std::string unavailable;
  if (loadPngFunctions(unavailable) == nullptr) return CodecOutcome::CannotDecode;
  // The error handler is given at creation. Without it libpng would print its message to stderr.
  png_structp png = pngLibrary().png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, leavePngRead, ignorePngWarning);
  if (!png) return CodecOutcome::CannotDecode;
  png_infop info = pngLibrary().png_create_info_struct(png);
  if (!info) {
    pngLibrary().png_destroy_read_struct(&png, nullptr, nullptr);
    return CodecOutcome::CannotDecode;
  }
  PngRead read{{data, size, 0}, &image, {}};
  runPngRead(png, info, read);
  // Reached after a finished read and after a jump alike, so both structs are released on either
  // path.
  pngLibrary().png_destroy_read_struct(&png, &info, nullptr);
  return read.outcome;
}

// Photoshop and most writers mark CMYK data stored inverted with an Adobe
// APP14 segment before the scan.
bool hasAdobeMarker(const std::uint8_t *data, std::size_t size) {
  // Skips the two bytes of the start-of-image marker. The walk then goes from segment to segment.
  std::size_t at = 2;
  while (at + 4 <= size && data[at] == 0xff) {
    const std::uint8_t marker = data[at + 1];
    // The scan or the end of the image: no header segment follows.
    if (marker == 0xda || marker == 0xd9) return false;
    // Extra 0xff bytes may pad the space before a marker, so the walk moves on by one.
    if (marker == 0xff) {
      ++at;
      continue;
    }
    // The length counts its own two bytes but not the marker. A segment at 2 with length 16 is
    // thus followed by the next one at 2 + 2 + 16 = 20.
    const std::size_t length = static_cast<std::size_t>(data[at + 2]) << 8 | data[at + 3];
    if (length < 2) return false;
    if (marker == 0xee && length >= 7 && at + 4 + 5 <= size && std::memcmp(data + at + 4, "Adobe", 5) == 0)
      return true;
    at += 2 + length;
  }
  return false;
}

// A warning (a truncated scan, damaged data) refuses the file rather than
// leaving grey rows in it.
#ifdef TJFLAG_LIMITSCANS
constexpr int kJpegFlags = TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
#else
constexpr int kJpegFlags = TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING;
#endif

CodecOutcome decodeJpeg(const std::uint8_t *data, std::size_t size, CodecImage &image) {
  // Without the library no JPEG file can be decoded.
  std::string unavailable;
  if (loadJpegFunctions(unavailable) == nullptr) return CodecOutcome::CannotDecode;
  // From here on each path runs down to tjDestroy, so add no early return after the handle is
  // made.
  tjhandle handle = jpegLibrary().tjInitDecompress();
  if (!handle) return CodecOutcome::CannotDecode;
  auto *bytes = const_cast<unsigned char *>(data);
  const auto length = static_cast<unsigned long>(size);
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  CodecOutcome outcome = CodecOutcome::CannotDecode;
  if (jpegLibrary().tjDecompressHeader3(handle, bytes, length, &width, &height, &subsampling, &colorspace) != 0 || width <= 0 ||
      height <= 0) {
    outcome = CodecOutcome::CannotDecode;
  } else if (!isAcceptableImageSize(width, height)) {
    outcome = CodecOutcome::InvalidDimensions;
  } else {
    // TurboJPEG does not convert CMYK to RGB, so such files are decoded as CMYK and converted
    // below. Both layouts take four bytes per pixel, which lets one buffer serve either case.
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    // The pitch of 0 means rows packed without padding.
    if (jpegLibrary().tjDecompress2(handle, bytes, length, pixels.data(), width, 0, height, cmyk ? TJPF_CMYK : TJPF_RGBA,
                      kJpegFlags) == 0) {
      if (cmyk) {
        const bool inverted = hasAdobeMarker(data, size);
        for (std::size_t at = 0; at < pixels.size(); at += 4) {
          int ink[4];
          for (int i = 0; i < 4; ++i) ink[i] = inverted ? 255 - pixels[at + i] : pixels[at + i];
          const int light = 255 - ink[3];
          // Multiplies what the ink lets through by what black lets through, rounded to the
          // nearest: ink 55 with black 155 gives (200 * 100 + 127) / 255 = 78. The result stays
          // within 0..255.
          for (int i = 0; i < 3; ++i) pixels[at + i] = static_cast<std::uint8_t>(((255 - ink[i]) * light + 127) / 255);
          pixels[at + 3] = 255;
        }
      }
      image.width = width;
      image.height = height;
      image.pixels = std::move(pixels);
      outcome = CodecOutcome::Decoded;
    }
  }
  jpegLibrary().tjDestroy(handle);
  return outcome;
}

} // namespace

CodecOutcome decodeCodecImage(const std::uint8_t *data, std::size_t size, CodecImage &image) {
  image = CodecImage{};
  CodecOutcome outcome = CodecOutcome::CannotDecode;
  switch (detectImageCodecFormat(data, size)) {
  case ImageCodecFormat::Png: outcome = decodePng(data, size, image); break;
  case ImageCodecFormat::Jpeg: outcome = decodeJpeg(data, size, image); break;
  case ImageCodecFormat::Other: break;
  }
  // The PNG decoder may have filled part of the pixels before it failed.
  if (outcome != CodecOutcome::Decoded) image = CodecImage{};
  return outcome;
}

} // namespace zolv::platform::display
