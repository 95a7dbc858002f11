// libFuzzer target of SVG path data. Accepted data gives subpaths of two
// or more finite points with no two neighbours within 0.0001 on both axes,
// and no more points than the bounded flattening allows (an arc adds at
// most 20 points per number it reads, so 20 per byte bounds every
// command); refused data leaves the caller's list untouched.
#include "runtime/lib/gui/svg/SvgPathData.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using namespace zolv::runtime::gui::windows;

void require(bool condition, const char *what) {
  if (condition) return;
  std::fprintf(stderr, "SVG path data fuzzer: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  std::vector<SvgSubpath> subpaths(1, SvgSubpath{{1, 2, 3, 4}, true});
  const bool accepted = parseSvgPathData(text, subpaths);
  if (!accepted) {
    require(subpaths.size() == 1 && subpaths[0].points == std::vector<double>{1, 2, 3, 4},
            "refused data changed the list");
    return 0;
  }
  require(subpaths.size() >= 2, "accepted data without a subpath");
  std::size_t points = 0;
  for (std::size_t i = 1; i < subpaths.size(); ++i) {
    const std::vector<double> &p = subpaths[i].points;
    require(p.size() >= 4 && p.size() % 2 == 0, "a subpath of fewer than two points");
    for (double value : p) require(std::isfinite(value), "a point that is not finite");
    for (std::size_t at = 2; at + 1 < p.size(); at += 2) {
      require(std::fabs(p[at] - p[at - 2]) >= 0.0001 || std::fabs(p[at + 1] - p[at - 1]) >= 0.0001,
              "neighbouring points that should have merged");
    }
    points += p.size() / 2;
  }
  require(points <= 20 * size + 1, "more points than the flattening allows");
  // A second reading gives the same subpaths.
  std::vector<SvgSubpath> again;
  require(parseSvgPathData(text, again), "a second reading refuses");
  require(again.size() == subpaths.size() - 1, "a second reading gives other subpaths");
  for (std::size_t i = 0; i < again.size(); ++i) require(again[i] == subpaths[i + 1], "a second reading differs");
  return 0;
}
