// The outlines of a Painter's shapes in the space they are given in, for
// transforms that turn them: a rotated or skewed rectangle, rounded
// rectangle or oval is recorded as its outline mapped point by point, not
// as the box around it, and so is a clip given under such a transform.
// Curves are flattened into points on the curve, finely enough that no
// chord strays 0.05 device pixels from it.
#pragma once

#include <cstdint>
#include <vector>

namespace zolv::runtime::gui::windows {

// An affine transform: (x, y) maps to (a x + c y + e, b x + d y + f).
struct PainterTransform {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  double mapX(double x, double y) const { return a * x + c * y + e; }
  double mapY(double x, double y) const { return b * x + d * y + f; }
  // The scale factors along the two axes.
  double scaleX() const;
  double scaleY() const;
  // Whether it maps horizontal and vertical lines onto horizontal and
  // vertical ones (scales, flips, translations and quarter turns): then a
  // box maps onto a box.
  bool keepsAxes() const;
  // Whether it turns or shears the horizontal (b or c not 0), so that text
  // drawn through it must be turned as well.
  bool turnsText() const;
};

// Appends the closed outline of a rectangle with rounded corners, the
// radius held to [0, half the shorter side]: x, y pairs, the first point not
// repeated at the end. `deviceScale` (device pixels per unit) sets how
// finely the corners are flattened; a radius of 0 gives the four corners.
void appendRoundRectOutline(std::vector<double> &points, double x, double y, double width, double height,
                            double radius, double deviceScale);

// Appends the closed outline of the ellipse with centre (cx, cy) and radii
// rx, ry, flattened as above.
void appendEllipseOutline(std::vector<double> &points, double cx, double cy, double rx, double ry, double deviceScale);

// Maps every x, y pair of `points` through the transform, from `from` on.
void mapOutline(std::vector<double> &points, std::size_t from, const PainterTransform &transform);

} // namespace zolv::runtime::gui::windows
