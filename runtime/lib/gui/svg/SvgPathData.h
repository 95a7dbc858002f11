// SVG path data ("d" of a path element) read into straight-line subpaths:
// curves and arcs are flattened while reading, so drawing only ever strokes
// polylines and fills polygons.
//
// Every command of path data is read (M L H V C S Q T A Z, relative in
// lower case). The whole text is refused on the first token that cannot be
// used: a text that does not begin with a command letter, a drawing command
// before any M, an argument group cut short, a number that cannot be read
// (units such as "px" included), anything but a command letter after Z, or
// no subpath of two points at the end. Arc flags are ordinary numbers, set
// at 0.5 and above. Cubics add 14 points, quadratics 12, arcs one per 18
// degrees and at least 4; points closer than 0.0001 on both axes merge.
#pragma once

#include <string_view>
#include <vector>

namespace zolv::runtime::gui::windows {

// The points of one polyline (x, y pairs, user units) and whether a Z
// closed it.
struct SvgSubpath {
  std::vector<double> points;
  bool closed = false;

  bool operator==(const SvgSubpath &) const = default;
};

// Appends the subpaths of the path data; true when the whole text was read
// and at least one subpath of two or more points results (whatever was
// appended counts for nothing on false).
bool parseSvgPathData(std::string_view data, std::vector<SvgSubpath> &subpaths);

// Appends (x, y) unless the subpath's last point lies within 0.0001 of it
// on both axes.
void appendSvgPathPoint(SvgSubpath &subpath, double x, double y);

// The points after the start of a cubic from (x0, y0) through the controls
// (x1, y1) and (x2, y2) to (x3, y3): 14 of them, evenly in t.
void flattenSvgCubic(SvgSubpath &subpath, double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                     double y3);
// The 12 points after the start of a quadratic with the control (x1, y1).
void flattenSvgQuadratic(SvgSubpath &subpath, double x0, double y0, double x1, double y1, double x2, double y2);
// An elliptical arc from (x1, y1) to (x2, y2) through the centre form of
// its end points: a straight line for a zero radius, nothing for an arc to
// its own start, radii too small for the end points widened to fit.
void flattenSvgArc(SvgSubpath &subpath, double x1, double y1, double rx, double ry, double angle, bool largeArc,
                   bool sweep, double x2, double y2);

} // namespace zolv::runtime::gui::windows
