// bench_gui_png: a Painter of 1920 x 1080 (an opaque background, a
// gradient band, four translucent ovals and rounded rectangles) exported
// as PNG through the export native's path (replay into a surface, then the
// writer), and the writer alone on fixed pixels, beside two python3
// writers of a PNG of the same pixels (timed inside python3, without its
// start-up): one of stored DEFLATE blocks built with struct, zlib.crc32
// and zlib.adler32, the yardstick of the aim, and one of the same file as
// the writer's, compressed by zlib.compress at level 1. Processor time of
// the process (user and system), best of five runs each; the ratios and
// sizes printed, and whether the writer wrote python3's bytes. Aim: the
// export within 0.5 times the stored-block writer.
#include "bench/gui/CpuTiming.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/gui/GuiWindowState.h"
#include "runtime/lib/gui/paint/ImageExport.h"
#include "runtime/lib/gui/painter/PainterExport.h"
#include "runtime/lib/gui/painter/PainterState.h"

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zolv::runtime::gui::windows;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRuns = 5;

template <typename Body> double bestSeconds(Body body) { return zolv::bench::bestSeconds(kRuns, body); }

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void *painterOfTheScene() {
  void *painter = Zolv_allocObject("zolv.gui.windows.Painter");
  Zolv_setField_double(painter, "_transformA", 1.0);
  Zolv_setField_double(painter, "_transformD", 1.0);
  auto text = [](const char *value) { return zolv::runtime::newRuntimeString(std::string_view(value)); };
  zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 0, 0, kWidth, kHeight, 0, text("#F4F1EC"));
  zolv_gui_windows_Painter__recordFillRoundRectNative(
      painter, 0, 200, kWidth, 120, 0,
      text("LinearGradient(0, 0, 1920, 0)[0: rgb(255, 0, 0), 1: rgba(0, 0, 255, 0.8)]"));
  for (int i = 0; i < 4; ++i) {
    zolv_gui_windows_Painter__recordFillOvalNative(painter, 80 + 450 * i, 420, 120, 90,
                                                   text("rgba(30, 120, 200, 0.5)"));
    zolv_gui_windows_Painter__recordFillRoundRectNative(painter, 60 + 450 * i, 600, 130, 300, 16,
                                                        text("rgba(200, 30, 30, 0.6)"));
  }
  return painter;
}

// Blue, green, red, alpha bytes that vary from pixel to pixel.
std::vector<std::uint8_t> patternPixels() {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  return pixels;
}

const char *const kPythonWriter = R"(import struct, sys, time, zlib
W, H = int(sys.argv[2]), int(sys.argv[3])
pixels = open(sys.argv[1], 'rb').read()
def write(path):
    row = 4 * W
    raw = b''.join(b'\0' + pixels[y * row:(y + 1) * row] for y in range(H))
    if sys.argv[6] == 'zlib':
        stream = zlib.compress(raw, 1)
    else:
        blocks = []
        for at in range(0, len(raw), 65535):
            piece = raw[at:at + 65535]
            final = 1 if at + len(piece) == len(raw) else 0
            blocks.append(struct.pack('<BHH', final, len(piece), len(piece) ^ 0xFFFF) + piece)
        stream = b'\x78\x01' + b''.join(blocks) + struct.pack('>I', zlib.adler32(raw))
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    data = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', stream) + chunk(b'IEND', b''))
    with open(path, 'wb') as out:
        out.write(data)
best = 1e9
for _ in range(int(sys.argv[5])):
    start = time.process_time()
    write(sys.argv[4])
    best = min(best, time.process_time() - start)
print(best)
)";

} // namespace

int main() {
  Zolv_gcInitialize();
  const fs::path work = fs::temp_directory_path() / ("zolv-png-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);

  // The python3 writer on the pattern, as red, green, blue, alpha.
  const std::vector<std::uint8_t> pixels = patternPixels();
  std::string rgba(pixels.size(), '\0');
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    rgba[i] = static_cast<char>(pixels[i + 2]);
    rgba[i + 1] = static_cast<char>(pixels[i + 1]);
    rgba[i + 2] = static_cast<char>(pixels[i]);
    rgba[i + 3] = static_cast<char>(pixels[i + 3]);
  }
  std::ofstream(work / "pixels.rgba", std::ios::binary) << rgba;
  std::ofstream(work / "writer.py") << kPythonWriter;
  // The processor time of one python3 writer, or a negative one.
  auto python = [&](const char *mode, const char *file) {
    const std::string command = std::string(ZOLV_BENCH_PYTHON) + " " + (work / "writer.py").string() + " " +
                                (work / "pixels.rgba").string() + " " + std::to_string(kWidth) + " " +
                                std::to_string(kHeight) + " " + (work / file).string() + " " +
                                std::to_string(kRuns) + " " + mode;
    FILE *pipe = ::popen(command.c_str(), "r");
    char line[128] = {};
    const bool read = pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr;
    if (pipe != nullptr) ::pclose(pipe);
    return read ? std::strtod(line, nullptr) : -1.0;
  };
  const double stored = python("stored", "stored.png");
  const double compressed = python("zlib", "python.png");
  if (stored < 0 || compressed < 0) {
    std::fprintf(stderr, "a python3 writer failed\n");
    return 1;
  }

  const std::string writerPath = (work / "writer.png").string();
  const double writer =
      bestSeconds([&] { zolv::runtime::gui::writePngFile(writerPath.c_str(), kWidth, kHeight, pixels); });
  const bool same = readFile(writerPath) == readFile(work / "python.png");

  GuiWindowState state;
  state.backgroundColor = 0x332211;
  void *painter = painterOfTheScene();
  const std::string exportPath = (work / "export.png").string();
  const double exported =
      bestSeconds([&] { exportPainterImage(painter, state, exportPath.c_str(), kWidth, kHeight); });

  std::printf("1920 x 1080 to PNG, best of %d; python3 writers: stored blocks %.1f ms, zlib level 1 %.1f ms\n",
              kRuns, stored * 1e3, compressed * 1e3);
  std::printf("  Painter export: %.1f ms, ratio %.2f (aim 0.5), %.2f of python3's zlib writer; %ju bytes\n",
              exported * 1e3, exported / stored, exported / compressed,
              static_cast<std::uintmax_t>(fs::file_size(exportPath)));
  std::printf("  writer alone:   %.1f ms, %.2f of python3's zlib writer; %ju bytes, python3's bytes: %s\n",
              writer * 1e3, writer / compressed, static_cast<std::uintmax_t>(fs::file_size(writerPath)),
              same ? "yes" : "NO");
  fs::remove_all(work);
  return same ? 0 : 1;
}
