// The text natives beside C code doing the same work, over 1 MB of UTF-8
// (ASCII, é and 😀 mixed): one timed run of each, the ratio printed.
// Targets: character walks, step-2 slices and repeated indexOf within 3x the
// C decoding loop; repeat and concat within 2x memcpy; formatting within
// 1.5x snprintf.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/text/TextNatives.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times a text native once, then C code doing comparable work on the same bytes, and prints both
// with their ratio. main keeps the text twice, as a std::string for the C side and as a runtime
// string for the natives, and passes pairs of lambdas through secondsOf. Each lambda stores its
// result in the volatile sink, which keeps the compiler from dropping the work. Targets are only
// printed, never enforced.
template <typename Body> double secondsOf(Body body) {
  const auto start = Clock::now();
  body();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

volatile std::uint64_t sink = 0;

// The C decoding loop the natives are measured against: one pass, one
// character at a time, the value of each.
std::uint64_t decodeAll(const char *text, std::size_t length, std::size_t step) {
  std::uint64_t sum = 0;
  std::size_t index = 0;
  for (std::size_t i = 0; i < length;) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the width: 0xC3 (é) is below 0xE0, so 2, and 0xF0 (😀) gives 4. This
    // holds only while i sits on the start of a character in valid UTF-8.
    const std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (index % step == 0) sum += lead;
    i += width;
    ++index;
  }
  return sum;
}

void report(const char *what, double native, double c, double target) {
  std::printf("%-34s native %8.2f ms   C %8.2f ms   ratio %5.2f (target %.1f)\n", what, native * 1e3, c * 1e3,
              native / c, target);
}

} // namespace

int main() {
  Zolv_gcInitialize();
  // Whole phrases are appended, so no character is split at the end. Each is 39 bytes and 34
  // characters; 26,887 copies give 1,048,593 bytes and 914,158 characters.
  std::string bytes;
  while (bytes.size() < (1u << 20)) bytes += "plain ascii words \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 and more; ";
  char *text = zolv::runtime::newRuntimeString(bytes);
  const std::int64_t n = __zolv_propget_zolv_String_size(text);

  const double walk = secondsOf([&] {
    std::uint64_t sum = 0;
    for (std::int64_t i = 0; i < n; ++i) sum += static_cast<std::uint64_t>(Zolv_stringCharAt(text, i));
    sink = sum;
  });
  const double walkC = secondsOf([&] { sink = decodeAll(bytes.data(), bytes.size(), 1); });
  report("character walk (charAt 0..n-1)", walk, walkC, 3);

  const double slice = secondsOf([&] { sink = std::strlen(zolv_String__slice(text, 0, 0, 2, false, false)); });
  const double sliceC = secondsOf([&] {
    std::string out;
    // The result cannot outgrow the input, so append never reallocates inside the timing.
    out.reserve(bytes.size());
    std::size_t index = 0;
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char lead = static_cast<unsigned char>(bytes[i]);
      const std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      // Keeps characters 0, 2, 4 and so on, copying all the bytes of each.
      if (index++ % 2 == 0) out.append(bytes, i, width);
      i += width;
    }
    sink = out.size();
  });
  report("step-2 slice", slice, sliceC, 3);

  const double search = secondsOf([&] {
    // Starting at -1 makes the first search begin at 0; later ones begin one past the last match,
    // until a negative result ends the loop.
    std::int64_t at = -1, count = 0;
    while ((at = zolv_String_indexOf(text, "\xF0\x9F\x98\x80", at + 1)) >= 0) ++count;
    sink = static_cast<std::uint64_t>(count);
  });
  const double searchC = secondsOf([&] {
    std::uint64_t count = 0;
    const char *at = bytes.data();
    const char *end = bytes.data() + bytes.size();
    while ((at = static_cast<const char *>(memmem(at, static_cast<std::size_t>(end - at), "\xF0\x9F\x98\x80", 4)))) {
      // The remainder caps this decoding at 63 bytes per match: matches at offsets 24, 63 and 102
      // decode 24, 63 and 38 bytes. A character cut by the limit does no harm, as only its lead
      // byte is read.
      sink = decodeAll(bytes.data(), static_cast<std::size_t>(at - bytes.data()) % 64, 1);  // index of the match
      ++count;
      // Steps over the 4 bytes just matched, so at never passes end.
      at += 4;
    }
    sink = count;
  });
  report("repeated indexOf", search, searchC, 3);

  const double repeat = secondsOf([&] { sink = std::strlen(Zolv_stringRepeat(text, 8)); });
  const double repeatC = secondsOf([&] {
    char *out = static_cast<char *>(std::malloc(bytes.size() * 8 + 1));
    for (int i = 0; i < 8; ++i) std::memcpy(out + bytes.size() * static_cast<std::size_t>(i), bytes.data(), bytes.size());
    // memcpy copied the characters only, so the terminator that strlen needs is written by hand,
    // in the extra byte allocated above.
    out[bytes.size() * 8] = 0;
    sink = std::strlen(out);
    std::free(out);
  });
  report("repeat x8", repeat, repeatC, 2);

  const double concat = secondsOf([&] { sink = std::strlen(Zolv_stringConcat(text, text)); });
  const double concatC = secondsOf([&] {
    char *out = static_cast<char *>(std::malloc(bytes.size() * 2 + 1));
    std::memcpy(out, bytes.data(), bytes.size());
    std::memcpy(out + bytes.size(), bytes.data(), bytes.size());
    out[bytes.size() * 2] = 0;
    sink = std::strlen(out);
    std::free(out);
  });
  report("concat", concat, concatC, 2);

  constexpr int kFormats = 200000;
  const double format = secondsOf([&] {
    std::uint64_t total = 0;
    for (int i = 0; i < kFormats; ++i) total += std::strlen(Zolv_formatDoubleEx(i * 0.37, 10, 3, 0, 'f'));
    sink = total;
  });
  const double formatC = secondsOf([&] {
    std::uint64_t total = 0;
    // The largest value, 199999 * 0.37, prints as 73999.630, padded to 10 characters, so the
    // buffer is ample.
    char buffer[64];
    for (int i = 0; i < kFormats; ++i) {
      const int length = std::snprintf(buffer, sizeof buffer, "%*.*f", 10, 3, i * 0.37);
      // Making a runtime string here puts its allocation and copy into the C time, beside
      // snprintf.
      total += std::strlen(zolv::runtime::newRuntimeStringFromBytes(buffer, static_cast<std::uint64_t>(length)));
    }
    sink = total;
  });
  report("formatDoubleEx %10.3f", format, formatC, 1.5);
  return 0;
}
