// bench_gui_raster [shapes]: 2,000 mixed shapes (rounded rectangles, ovals,
// lines, gradient fills; half of the solid ones translucent) drawn on a
// 1280 x 800 back buffer by the drawing layer and by a plain C yardstick
// that samples every pixel of each shape's box at 16 points with the same
// coverage tests. Each side takes its best of three runs; the ratio is
// printed, and whether both drew the same pixels.
#include "RasterShapes.h"

#include "runtime/lib/gui/paint/ActiveBackBuffer.h"
#include "runtime/lib/gui/paint/Colors.h"
#include "runtime/lib/gui/paint/ShapeDrawing.h"
#include "runtime/lib/gui/paint/Surface.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace zolv::runtime::gui;
using Clock = std::chrono::steady_clock;

// A fixed seed yields one list of shapes, whose paints are built before any clock starts. The
// drawing layer and the yardstick then each draw that list on a buffer of this size, refilled
// before every run, and the two final buffers are compared byte by byte. The exit status follows
// that comparison alone, not the ratio.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// Advances the caller's state modulo 2^32 and drops the low 8 bits, which repeat with short
// periods in such a generator. The result has 24 bits.
std::uint32_t nextRandom(std::uint32_t &state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Both ends are included, and low must not exceed high: -20 to 1260 spans 1281 values, so the
// remainder 0 gives -20 and 1280 gives 1260.
int randomIn(std::uint32_t &state, int low, int high) {
  return low + static_cast<int>(nextRandom(state) % static_cast<std::uint32_t>(high - low + 1));
}

std::vector<BenchShape> makeShapes(int count) {
  std::uint32_t state = 12345;
  std::vector<BenchShape> shapes;
  for (int i = 0; i < count; ++i) {
    BenchShape s{};
    s.kind = i % 4;
    s.w = randomIn(state, 8, 240);
    s.h = randomIn(state, 8, 180);
    // Boxes may start up to 20 pixels outside the left or top edge and may run past the right or
    // bottom one, so clipping is exercised too.
    s.x = randomIn(state, -20, kWidth - 20);
    s.y = randomIn(state, -20, kHeight - 20);
    // Alternates by groups of four, so each kind gets both sorts: shapes 0 to 3 are translucent, 4
    // to 7 opaque.
    const bool translucent = (i / 4) % 2 == 0;
    // Braces evaluate their items from left to right, which keeps the random sequence, and so the
    // shapes, the same everywhere.
    s.color = {randomIn(state, 0, 255), randomIn(state, 0, 255), randomIn(state, 0, 255), translucent ? 0.6 : 1.0};
    s.secondColor = {randomIn(state, 0, 255), randomIn(state, 0, 255), randomIn(state, 0, 255), 0.8};
    s.radius = randomIn(state, 0, 30);
    s.lineWidth = randomIn(state, 1, 6);
    if (s.kind == BENCH_LINE) {
      // For a line, w and h hold the end point, not a size; the drawing call passes them on as
      // such.
      s.w = s.x + randomIn(state, -300, 300);
      s.h = s.y + randomIn(state, -300, 300);
    }
    // Only every third group of four keeps its drawn radius here. The radius is drawn from the
    // generator first in any case, so this choice does not shift later shapes.
    if (s.kind == BENCH_GRADIENT_RECT && (i / 4) % 3 != 0) s.radius = 0;
    shapes.push_back(s);
  }
  return shapes;
}

Paint paintOf(const BenchShape &s) {
  Paint paint;
  if (s.kind == BENCH_GRADIENT_RECT) {
    paint.isGradient = true;
    // The gradient runs along the box's diagonal, from its top left to its bottom right corner.
    paint.x0 = s.x;
    paint.y0 = s.y;
    paint.x1 = s.x + s.w;
    paint.y1 = s.y + s.h;
    paint.stops = {{0.0, makeRgbaColor(s.color.red, s.color.green, s.color.blue, s.color.alpha)},
                   {1.0, makeRgbaColor(s.secondColor.red, s.secondColor.green, s.secondColor.blue, s.secondColor.alpha)}};
  } else {
    paint.color = makeRgbaColor(s.color.red, s.color.green, s.color.blue, s.color.alpha);
  }
  return paint;
}

// Expects paints[i] to belong to shapes[i], so both lists need the same length and order.
void drawWithLayer(Dc &dc, const std::vector<BenchShape> &shapes, const std::vector<Paint> &paints) {
  const RgbaColor fallback;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const BenchShape &s = shapes[i];
    switch (s.kind) {
    case BENCH_ROUND_RECT:
      fillRoundRectWithPaint(&dc, paints[i], fallback, s.x, s.y, s.w, s.h, s.radius);
      break;
    case BENCH_OVAL:
      fillOvalWithPaint(&dc, paints[i], fallback, s.x, s.y, s.w, s.h);
      break;
    case BENCH_LINE:
      strokeLineWithPaint(&dc, paints[i], fallback, s.x, s.y, s.w, s.h, s.lineWidth);
      break;
    default:
      if (s.radius > 0) {
        fillRoundRectWithPaint(&dc, paints[i], fallback, s.x, s.y, s.w, s.h, s.radius);
      } else {
        fillRectWithPaint(&dc, paints[i], fallback, s.x, s.y, s.w, s.h);
      }
    }
  }
}

template <typename Step> double bestOfThree(std::uint8_t *pixels, Step &&step) {
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    // Refilled before each run and outside the timed part. Translucent shapes blend with what lies
    // beneath, so leftovers of an earlier run would change the pixels. The buffer must hold 1280 *
    // 800 * 4 = 4,096,000 bytes.
    std::memset(pixels, 0x40, static_cast<std::size_t>(kWidth) * kHeight * 4);
    const auto start = Clock::now();
    step();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

} // namespace

int main(int argc, char **argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::vector<BenchShape> shapes = makeShapes(count);
  std::vector<Paint> paints;
  for (const BenchShape &s : shapes) paints.push_back(paintOf(s));

  std::unique_ptr<Surface> surface = Surface::create(kWidth, kHeight);
  Dc dc(surface.get());
  // Named so that it lives to the end of main; a temporary would be gone before the drawing
  // starts.
  ActiveBackBufferScope binding(dc);
  const double ours = bestOfThree(surface->pixels(), [&] { drawWithLayer(dc, shapes, paints); });

  std::vector<std::uint8_t> reference(static_cast<std::size_t>(kWidth) * kHeight * 4);
  const double yardstick =
      bestOfThree(reference.data(), [&] { benchYardstickDraw(reference.data(), kWidth, kHeight, shapes.data(), count); });

  const bool same = std::memcmp(reference.data(), surface->pixels(), reference.size()) == 0;
  std::printf("%d shapes on %d x %d\n", count, kWidth, kHeight);
  std::printf("raster %9.1f ms   C yardstick (16 samples a pixel) %9.1f ms   ratio %5.2f (aim <= 0.5)   same pixels: %s\n",
              ours, yardstick, ours / yardstick, same ? "yes" : "no");
  return same ? 0 : 1;
}
