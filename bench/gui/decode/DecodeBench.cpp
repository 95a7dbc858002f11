// bench_gui_decode: a 4000 x 3000 photograph-like image (gradients and
// noise) as PNG and as JPEG (quality 90), both written by PIL, decoded into
// straight RGBA by the image loader and by python3's PIL with
// Image.open(path).convert('RGBA').tobytes() (timed inside python3).
// Processor time, best of three runs each, every run a fresh decode (nothing else holds the
// image); then a second load of the same path while the first result is
// held, which the cache answers. Aim: within 1.2 times PIL; the held
// image loaded again in a small fraction of one decode.
#include "bench/gui/CpuTiming.h"
#include "runtime/core/objects/GcFront.h"
#include "runtime/lib/gui/images/ImageLoading.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 3;

using zolv::bench::cpuSeconds;

template <typename Body> double bestSeconds(Body body) { return zolv::bench::bestSeconds(kRuns, body); }

const char *const kPil = R"(import sys, time
from PIL import Image
folder = sys.argv[1]
width, height = 4000, 3000
# Smooth gradients with noise on top, as a photograph compresses.
gradient = Image.linear_gradient('L').resize((width, height))
noise = Image.effect_noise((width, height), 40)
image = Image.merge('RGB', (gradient, noise, gradient.rotate(90, expand=False)))
image.save(folder + '/photo.png')
image.save(folder + '/photo.jpg', quality=90)
for name in ('photo.png', 'photo.jpg'):
    best = 1e9
    for _ in range(int(sys.argv[2])):
        start = time.process_time()
        data = Image.open(folder + '/' + name).convert('RGBA').tobytes()
        best = min(best, time.process_time() - start)
    print(name, best, len(data))
)";

std::string run(const std::string &command) {
  std::string out;
  FILE *pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

} // namespace

int main() {
  Zolv_gcInitialize();
  const fs::path work = fs::temp_directory_path() / ("zolv-decode-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::ofstream(work / "pil.py") << kPil;
  const std::string report =
      run(std::string(ZOLV_BENCH_PIL_PYTHON) + " " + (work / "pil.py").string() + " " + work.string() + " " +
          std::to_string(kRuns));
  std::map<std::string, double> pil;
  std::istringstream lines(report);
  std::string name;
  double seconds = 0;
  std::size_t bytes = 0;
  while (lines >> name >> seconds >> bytes) pil[name] = seconds;
  if (pil.size() != 2) {
    std::fprintf(stderr, "PIL failed: %s\n", report.c_str());
    return 1;
  }

  std::printf("4000 x 3000 into RGBA, best of %d; PIL in the same run\n", kRuns);
  bool ok = true;
  for (const char *file : {"photo.png", "photo.jpg"}) {
    const std::string path = (work / file).string();
    std::string error;
    const double decode = bestSeconds([&] {
      if (!zolv::runtime::gui::loadRasterImage(path, &error)) ok = false;
    });
    const auto held = zolv::runtime::gui::loadRasterImage(path, &error);
    const double start = cpuSeconds();
    const auto again = zolv::runtime::gui::loadRasterImage(path, &error);
    const double cached = cpuSeconds() - start;
    ok = ok && held && again == held && held->width == 4000 && held->height == 3000;
    std::printf("  %s: %.1f ms, PIL %.1f ms, ratio %.2f (aim 1.2); held and loaded again: %.3f ms\n", file,
                decode * 1e3, pil[file] * 1e3, decode / pil[file], cached * 1e3);
  }
  fs::remove_all(work);
  if (!ok) std::fprintf(stderr, "a decode failed\n");
  return ok ? 0 : 1;
}
