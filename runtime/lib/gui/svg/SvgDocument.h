// SVG documents: the model of a parsed file, the tolerant tag scanner that
// reads it, and the process-wide cache that loads each file once.
//
// The reader is a scanner, not an XML parser: every tag is read on its own,
// with no nesting, grouping, transforms or entity decoding, and nothing it
// does not know is an error. It keeps six kinds of shape (rect, circle,
// ellipse, line, polyline and polygon, path) and ignores every other tag;
// shapes inside an ignored container are still read. The root "svg" tag
// gives the view box and the defaults of the shapes that follow it. Files
// above 8 MiB are not read: they give a document that is not valid.
#pragma once

#include "runtime/lib/gui/svg/SvgPathData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zolv::runtime::gui::windows {

enum class SvgElementKind : std::int32_t {
  Rect = 0,
  Ellipse = 1, // circles too
  Line = 2,
  Polyline = 3,
  Polygon = 4,
  Path = 5,
};

// One kept shape; every length is in user units of the view box.
struct SvgElement {
  SvgElementKind kind = SvgElementKind::Line;
  double x = 0, y = 0;          // Rect: top-left corner
  double width = 0, height = 0; // Rect: both > 0
  double cornerRadius = 0;      // Rect: the larger of rx and ry
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // Line
  double cx = 0, cy = 0;        // Ellipse: centre
  double rx = 0, ry = 0;        // Ellipse: radii, both > 0
  double strokeWidth = 1.8;
  double opacity = 1.0; // 0..1
  bool nonScalingStroke = false;
  std::string fill = "none";           // paint text, resolved when drawn
  std::string stroke = "currentColor"; // paint text
  std::vector<double> points;          // Polyline, Polygon: x0, y0, x1, y1, ... (even, at least 4)
  std::vector<SvgSubpath> subpaths;    // Path: the flattened path data
};

// A parsed document. Never changed once parsed: it is shared by the cache
// and every holder on any thread without a lock.
struct SvgDocument {
  bool valid = false; // drawable: a path, a positive view box and a shape
  double viewBoxX = 0;
  double viewBoxY = 0;
  double viewBoxWidth = 24.0;
  double viewBoxHeight = 24.0;
  std::string fill = "none";           // the shapes' default fill
  std::string stroke = "currentColor"; // the shapes' default stroke
  std::string color = "#9AA3B2";       // what currentColor falls back to
  std::string hoverColor = "#FFFFFF";  // currentColor while hovered
  double strokeWidth = 1.8;            // the shapes' default stroke width
  bool nonScalingStroke = false;
  std::vector<SvgElement> elements; // in the order of their tags
};

// The attributes of one tag: lower-cased names, values exactly as written.
using SvgAttributeMap = std::unordered_map<std::string, std::string>;

// Files larger than this are refused unread.
inline constexpr std::uint64_t kMaxSvgFileBytes = 8ull * 1024 * 1024;
// Documents the cache keeps; the least recently used goes first.
inline constexpr std::size_t kSvgDocumentCacheLimit = 256;

// The document of the file at path (opened as given, against the current
// directory), parsed on the first request and then served from the cache;
// a thread asking for the path it asked for last takes no lock. Null for an
// empty path or a file that cannot be opened (nothing is cached then).
std::shared_ptr<const SvgDocument> loadSvgDocument(std::string_view path);

// Reads the whole text into a new document; the path only decides `valid`.
std::shared_ptr<SvgDocument> parseSvgDocument(std::string_view path, std::string_view text);

SvgAttributeMap parseSvgAttributes(std::string_view tagText);

// Appends the shape of the tag (its lower-cased name) when it is one that
// is kept and its geometry holds; true when one was appended.
bool parseSvgShape(SvgDocument &document, std::string_view tagName, const SvgAttributeMap &attributes);

// A length: trailing letters (units) dropped, then the leading number;
// "50%" reads as 50. The fallback when no number can be read.
double parseSvgLength(std::string_view text, double fallback);
double svgAttributeLength(const SvgAttributeMap &attributes, const std::string &name, double fallback);
std::string svgAttributeText(const SvgAttributeMap &attributes, const std::string &name, std::string_view fallback);

// Numbers separated by blanks and commas, up to the first that cannot be
// read: "10,20 30,40" gives four, "1 2 x 3" two, "10-5" 10 and -5.
std::vector<double> parseSvgNumberList(std::string_view text);

// The number of documents the cache holds (for tests).
std::size_t svgDocumentCacheSize();

} // namespace zolv::runtime::gui::windows
