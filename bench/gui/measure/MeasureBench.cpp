// The Painter's text measurement: 100,000 measurements, half of them of
// texts measured before, beside a C loop over FreeType's advances of the
// same texts in the same face. One timed run of each; the ratios printed.
// Targets: a measurement that misses the cache within 1.5 times the C loop;
// one that hits it at least 10 times faster than one that misses.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/Fonts.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/lib/gui/text/FontSpec.h"
#include "runtime/lib/gui/text/TextMeasure.h"

extern "C" {
int yardstickOpen(const char *path, int index, unsigned pixelSize);
std::int64_t yardstickWidth(const char *text, std::size_t length);
}

namespace {

using Clock = std::chrono::steady_clock;

template <typename Body> double secondsOf(Body body) {
  const auto start = Clock::now();
  body();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Labels as a user interface measures them: words and numbers, 8 to 30
// characters, every one different.
std::vector<std::string> distinctTexts(std::size_t count) {
  static const char *words[] = {"Save", "Open file", "Total:", "Items", "Cancel", "Settings", "Width", "Zoom",
                                "Export as", "Height", "Recent", "Quit", "Name", "Size (px)", "Colour", "Help"};
  std::vector<std::string> texts;
  texts.reserve(count);
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    std::string text = words[state >> 60];
    text += ' ';
    text += std::to_string(i);
    if ((state >> 40) & 1) text += std::string(" ") + words[(state >> 52) & 15];
    texts.push_back(std::move(text));
  }
  return texts;
}

} // namespace

int main() {
  Zolv_gcInitialize();
  const char *spec = "13px Segoe UI";
  const std::size_t half = 50000;
  std::vector<std::string> texts = distinctTexts(half);

  zolv::platform::display::FontHandle font = zolv::runtime::gui::windows::createFontForSpec(spec);
  if (font == nullptr || !yardstickOpen(zolv::platform::display::fontFilePath(font).c_str(),
                                        zolv::platform::display::fontFaceIndex(font), 13)) {
    std::printf("no font to measure with\n");
    return 1;
  }

  std::vector<double> measured(half);
  std::vector<std::int64_t> expected(half);
  // The first half: each text measured for the first time.
  const double uncached = secondsOf([&] {
    for (std::size_t i = 0; i < half; ++i) {
      measured[i] = zolv_gui_windows_Painter__measureTextWidthNative(spec, texts[i].c_str());
    }
  });
  // The second half: the same texts again, in another order.
  double repeatedSum = 0;
  const double cached = secondsOf([&] {
    for (std::size_t i = 0; i < half; ++i) {
      repeatedSum += zolv_gui_windows_Painter__measureTextWidthNative(spec, texts[(i * 7919) % half].c_str());
    }
  });
  const double yardstick = secondsOf([&] {
    for (std::size_t i = 0; i < half; ++i) expected[i] = yardstickWidth(texts[i].data(), texts[i].size());
  });

  std::size_t wrong = 0;
  double expectedSum = 0;
  for (std::size_t i = 0; i < half; ++i) {
    if (measured[i] != static_cast<double>(expected[i])) ++wrong;
    expectedSum += static_cast<double>(expected[(i * 7919) % half]);
  }
  if (repeatedSum != expectedSum) ++wrong;

  std::printf("%zu measurements of %zu distinct texts in %s\n", 2 * half, half, spec);
  std::printf("uncached   %8.2f ms   %6.2f us each   C FreeType loop %8.2f ms   ratio %5.2f (target <= 1.5)\n",
              uncached * 1e3, uncached * 1e6 / half, yardstick * 1e3, uncached / yardstick);
  std::printf("cached     %8.2f ms   %6.3f us each   uncached / cached %7.1f (target >= 10)\n", cached * 1e3,
              cached * 1e6 / half, uncached / cached);
  if (wrong != 0) {
    std::printf("%zu widths differ from the C loop's\n", wrong);
    return 1;
  }
  zolv::platform::display::destroyFont(font);
  return 0;
}
