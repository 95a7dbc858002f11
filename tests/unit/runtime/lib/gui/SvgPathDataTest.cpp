// SVG path data: commands, numbers, rejections, and the points of curves
// and arcs.
#include "runtime/lib/gui/svg/SvgPathData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace zolv::runtime::gui::windows {
namespace {

std::vector<SvgSubpath> readPath(const std::string &data, bool &accepted) {
  std::vector<SvgSubpath> subpaths;
  accepted = parseSvgPathData(data, subpaths);
  return subpaths;
}

struct PathCase {
  const char *data;
  std::vector<SvgSubpath> expected;
};

TEST(SvgPathDataTest, CommandsGiveTheirPoints) {
  const PathCase cases[] = {
      {"M0 0 L10 0 L10 10 Z", {{{0, 0, 10, 0, 10, 10, 0, 0}, true}}},
      // A letter with no groups does nothing, at the end too.
      {"M0 0 L10 0 L", {{{0, 0, 10, 0}, false}}},
      // The closing point is not doubled.
      {"M0 0 L10 0 L10 10 L0 0 Z", {{{0, 0, 10, 0, 10, 10, 0, 0}, true}}},
      // Pairs after the first of an M are lines.
      {"M0 0 10 0 10 10", {{{0, 0, 10, 0, 10, 10}, false}}},
      {"m5 5 l5 0", {{{5, 5, 10, 5}, false}}},
      {"M1 1 h4 v3 H0 V-2", {{{1, 1, 5, 1, 5, 4, 0, 4, 0, -2}, false}}},
      // Drawing after a Z continues the same closed subpath.
      {"M0 0 L5 0 Z L5 5", {{{0, 0, 5, 0, 0, 0, 5, 5}, true}}},
      // A relative m after Z starts from the subpath's start.
      {"M2 2 l3 0 l0 3 z m1 1 l1 0", {{{2, 2, 5, 2, 5, 5, 2, 2}, true}, {{3, 3, 4, 3}, false}}},
      // Numbers end where they stop: signs and a second point split them.
      {"M10-5L.5.5", {{{10, -5, 0.5, 0.5}, false}}},
      {"M 1e1 , 2E-1 ,L+3,4", {{{10, 0.2, 3, 4}, false}}},
      // A subpath of one point is dropped, the others stay.
      {"M9 9 M0 0 L1 1", {{{0, 0, 1, 1}, false}}},
      // A letter straight after another has no groups.
      {"M0 0 LL 2 2", {{{0, 0, 2, 2}, false}}},
      // An arc with a zero radius is a line; one to its own start adds nothing.
      {"M0 0 A0 5 0 0 1 10 0", {{{0, 0, 10, 0}, false}}},
      {"M0 0 L5 0 A5 5 0 0 1 5 0", {{{0, 0, 5, 0}, false}}},
  };
  for (const PathCase &c : cases) {
    bool accepted = false;
    const std::vector<SvgSubpath> subpaths = readPath(c.data, accepted);
    EXPECT_TRUE(accepted) << c.data;
    EXPECT_EQ(subpaths, c.expected) << c.data;
  }
}

TEST(SvgPathDataTest, RelativeCommandsAreTheirAbsoluteFormsFromTheCurrentPoint) {
  bool accepted = false;
  const std::vector<SvgSubpath> relative =
      readPath("M2 3 c1 2 3 4 5 6 s1 1 2 0 q1 1 2 2 t3 0 h2 v-3 l1 1 a2 1 30 0 1 3 1 z m1 1 l2 2", accepted);
  ASSERT_TRUE(accepted);
  const std::vector<SvgSubpath> absolute =
      readPath("M2 3 C3 5 5 7 7 9 S8 10 9 9 Q10 10 11 11 T14 11 H16 V8 L17 9 A2 1 30 0 1 20 10 Z M3 4 L5 6", accepted);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(relative, absolute);
}

TEST(SvgPathDataTest, UnusableTokensRejectTheWholeText) {
  for (const char *data : {"", "   ,", "L10 10", "10 10", "M0 0 L10", "M0 0", "M0 0 L10px 5", "M0 0 L10 5px",
                           "Z", "M0 0 L1 1 Z 5 5", "x M0 0 L1 1", "M0 0 L inf 5", "M0 0 L nan 5", "M0 0 L1e999 5",
                           "M0 0 L0x10 5", "M0 0 C1 1 2 2 3", "M0 0 A5 5 0 11 10 0",
                           "M0 0 L1 1 #"}) {
    std::vector<SvgSubpath> subpaths;
    EXPECT_FALSE(parseSvgPathData(data, subpaths)) << data;
    EXPECT_TRUE(subpaths.empty()) << data;
  }
}

TEST(SvgPathDataTest, CurvesAddTheirFixedNumberOfPoints) {
  bool accepted = false;
  std::vector<SvgSubpath> cubic = readPath("M0 0 C0 10 10 10 10 0", accepted);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(cubic[0].points.size(), 2u * (1 + 14));
  // t = 1/2 of the cubic: (5, 7.5).
  EXPECT_DOUBLE_EQ(cubic[0].points[2 * 7], 5);
  EXPECT_DOUBLE_EQ(cubic[0].points[2 * 7 + 1], 7.5);
  std::vector<SvgSubpath> quadratic = readPath("M0 0 Q5 10 10 0", accepted);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(quadratic[0].points.size(), 2u * (1 + 12));
  EXPECT_DOUBLE_EQ(quadratic[0].points[2 * 6 + 1], 5);
  EXPECT_DOUBLE_EQ(quadratic[0].points.back(), 0);
}

TEST(SvgPathDataTest, SmoothCurvesReflectTheLastControlPointOfEitherKind) {
  bool accepted = false;
  // The S after a Q reflects its control (5, 5) to (15, -5): the middle of
  // the cubic from (10, 0) over (15, -5) and (15, -5) to (20, 0).
  std::vector<SvgSubpath> s = readPath("M0 0 Q5 5 10 0 S15 -5 20 0", accepted);
  ASSERT_TRUE(accepted);
  ASSERT_EQ(s[0].points.size(), 2u * (1 + 12 + 14));
  EXPECT_DOUBLE_EQ(s[0].points[2 * 19], 15);
  EXPECT_DOUBLE_EQ(s[0].points[2 * 19 + 1], -3.75);
  // Without a curve before it the first control is the current point.
  std::vector<SvgSubpath> plain = readPath("M0 0 L10 0 S20 0 20 10", accepted);
  std::vector<SvgSubpath> explicitCubic = readPath("M0 0 L10 0 C10 0 20 0 20 10", accepted);
  EXPECT_EQ(plain, explicitCubic);
  // T after a C reflects the cubic's second control.
  std::vector<SvgSubpath> t = readPath("M0 0 C0 5 5 5 10 0 T20 0", accepted);
  std::vector<SvgSubpath> q = readPath("M0 0 C0 5 5 5 10 0 Q15 -5 20 0", accepted);
  EXPECT_EQ(t, q);
}

TEST(SvgPathDataTest, ArcsTakeOnePointPer18DegreesAndAtLeastFour) {
  struct ArcCase {
    const char *data;
    std::size_t added;
  };
  const ArcCase cases[] = {
      {"M0 0 A5 5 0 0 1 10 0", 10}, // a half circle
      {"M0 0 A5 5 0 0 1 5 5", 5},   // a quarter
      {"M0 0 A10 10 0 0 1 1 1", 4}, // a short arc
      {"M0 0 A5 5 0 1 1 5 5", 15},  // three quarters
  };
  for (const ArcCase &c : cases) {
    bool accepted = false;
    const std::vector<SvgSubpath> subpaths = readPath(c.data, accepted);
    ASSERT_TRUE(accepted) << c.data;
    EXPECT_EQ(subpaths[0].points.size() / 2 - 1, c.added) << c.data;
  }
  // The half circle passes through (5, -5) and ends at (10, 0).
  bool accepted = false;
  const std::vector<double> half = readPath("M0 0 A5 5 0 0 1 10 0", accepted)[0].points;
  EXPECT_NEAR(half[2 * 5], 5, 1e-9);
  EXPECT_NEAR(half[2 * 5 + 1], -5, 1e-9);
  EXPECT_NEAR(half[2 * 10], 10, 1e-9);
  EXPECT_NEAR(half[2 * 10 + 1], 0, 1e-9);
  // The other sweep bulges the other way.
  EXPECT_NEAR(readPath("M0 0 A5 5 0 0 0 10 0", accepted)[0].points[2 * 5 + 1], 5, 1e-9);
}

// An elliptical arc with rx 10, ry 5 and its x axis turned by `degrees`,
// from the end of its turned x axis to the end of its turned y axis about
// (20, 20). The flags choose the centre and the way round: the short arc
// the positive way (0 1) and the long one the negative way (1 0) go about
// (20, 20); the short one the negative way (0 0) and the long one the
// positive way (1 1) about the centre mirrored through the chord's middle.
TEST(SvgPathDataTest, TurnedEllipticalArcsLieOnTheirEllipseAndGoTheWayTheirFlagsSay) {
  struct FlagCase {
    int largeArc, sweep;
    bool mirrored;
    double sweptDegrees;
  };
  const FlagCase flags[] = {{0, 1, false, 90}, {1, 0, false, -270}, {0, 0, true, -90}, {1, 1, true, 270}};
  constexpr double pi = 3.14159265358979323846;
  for (double degrees : {30.0, -60.0, 135.0, 250.0}) {
    const double phi = degrees * pi / 180, c = std::cos(phi), s = std::sin(phi);
    const double x1 = 20 + 10 * c, y1 = 20 + 10 * s, x2 = 20 - 5 * s, y2 = 20 + 5 * c;
    for (const FlagCase &flag : flags) {
      for (bool relative : {false, true}) {
        char data[256];
        std::snprintf(data, sizeof data, "M%.17g %.17g %c10 5 %.17g %d %d %.17g %.17g", x1, y1, relative ? 'a' : 'A',
                      degrees, flag.largeArc, flag.sweep, relative ? x2 - x1 : x2, relative ? y2 - y1 : y2);
        SCOPED_TRACE(data);
        bool accepted = false;
        const std::vector<SvgSubpath> subpaths = readPath(data, accepted);
        ASSERT_TRUE(accepted);
        const std::vector<double> &points = subpaths.at(0).points;
        const double cx = flag.mirrored ? x1 + x2 - 20 : 20, cy = flag.mirrored ? y1 + y2 - 20 : 20;
        // One point per 18 degrees of the sweep (the sweep worked out in
        // doubles may pass a whole number of steps by a hair: one more).
        const auto steps = static_cast<std::size_t>(std::fabs(flag.sweptDegrees) / 18);
        EXPECT_GE(points.size() / 2 - 1, steps);
        EXPECT_LE(points.size() / 2 - 1, steps + 1);
        EXPECT_NEAR(points[points.size() - 2], x2, 1e-9);
        EXPECT_NEAR(points.back(), y2, 1e-9);
        double swept = 0, previous = 0;
        for (std::size_t i = 0; i < points.size(); i += 2) {
          // The point in the ellipse's own axes, and its angle there.
          const double u = (c * (points[i] - cx) + s * (points[i + 1] - cy)) / 10;
          const double v = (-s * (points[i] - cx) + c * (points[i + 1] - cy)) / 5;
          EXPECT_NEAR(u * u + v * v, 1, 1e-9) << "point " << i / 2;
          const double angle = std::atan2(v, u);
          if (i > 0) swept += std::remainder(angle - previous, 2 * pi);
          previous = angle;
        }
        EXPECT_NEAR(swept * 180 / pi, flag.sweptDegrees, 1e-6);
      }
    }
  }
}

TEST(SvgPathDataTest, ArcRadiiTooSmallGrowAndFlagsAreNumbers) {
  bool accepted = false;
  const std::vector<SvgSubpath> wide = readPath("M0 0 A5 5 0 0 1 10 0", accepted);
  const std::vector<SvgSubpath> grown = readPath("M0 0 A1 1 0 0 1 10 0", accepted);
  ASSERT_TRUE(accepted);
  ASSERT_EQ(grown[0].points.size(), wide[0].points.size());
  for (std::size_t i = 0; i < wide[0].points.size(); ++i) EXPECT_NEAR(grown[0].points[i], wide[0].points[i], 1e-9);
  EXPECT_EQ(readPath("M0 0 A5 5 0 0 0.7 10 0", accepted), wide);
  EXPECT_EQ(readPath("M0 0 A5 5 0 0 -0.5 10 0", accepted), wide);
  EXPECT_NE(readPath("M0 0 A5 5 0 0 0.4 10 0", accepted), wide);
  // "11" is one number: both flags set by 11 and 10, then x 0 and y 5.
  EXPECT_EQ(readPath("M0 0 A5 5 0 11 10 0 5", accepted), readPath("M0 0 A5 5 0 1 1 0 5", accepted));
  EXPECT_TRUE(accepted);
  // Relative arcs move only the end point.
  EXPECT_EQ(readPath("M2 3 a5 5 0 0 1 10 0", accepted), readPath("M2 3 A5 5 0 0 1 12 3", accepted));
}

TEST(SvgPathDataTest, NearbyPointsMergeAndOverflowingOnesAreDropped) {
  SvgSubpath subpath;
  appendSvgPathPoint(subpath, 1, 1);
  appendSvgPathPoint(subpath, 1.00009, 0.99991);
  appendSvgPathPoint(subpath, 1.0002, 1);
  appendSvgPathPoint(subpath, INFINITY, 1);
  appendSvgPathPoint(subpath, 2, NAN);
  EXPECT_EQ(subpath.points, (std::vector<double>{1, 1, 1.0002, 1}));
  // Geometry too large for doubles stays finite: the arc becomes a line.
  bool accepted = false;
  const std::vector<SvgSubpath> huge = readPath("M0 0 A1e300 1e300 0 0 1 1e300 -1e300", accepted);
  ASSERT_TRUE(accepted);
  for (double value : huge[0].points) EXPECT_TRUE(std::isfinite(value));
}

} // namespace
} // namespace zolv::runtime::gui::windows
