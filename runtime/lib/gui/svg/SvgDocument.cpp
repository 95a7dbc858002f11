/*
 * Turns SVG files into shared, read-only documents and keeps the recently used ones in a
 * process-wide cache. A request tries the calling thread's last document, then the cache under its
 * lock, and only then reads and parses the file. Parsing walks the text tag by tag: an opening tag
 * becomes an attribute map that either sets the document's defaults or adds a shape, so a default
 * reaches only shapes read after it. Style sheets and the root's stroke scaling are applied once
 * the tags are in. Geometry that does not hold costs its own shape, not the document.
 */
#include "runtime/lib/gui/svg/SvgDocument.h"

#include "runtime/lib/gui/svg/SvgStyles.h"
#include "runtime/lib/gui/svg/SvgText.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <system_error>
#include <utility>

namespace zolv::runtime::gui::windows {

namespace {

// The process-wide document cache: documents by path text, with the paths
// in order of use (most recent first). `mutex` guards both; documents are
// read and parsed outside it.
struct SvgDocumentCache {
  // The iterator names the path's own node in the list below. Splicing keeps list iterators valid,
  // so it holds until the node is popped, which happens only together with erasing this entry.
  struct Entry {
    std::shared_ptr<const SvgDocument> document;
    std::list<std::string>::iterator recency;
  };
  std::mutex mutex;
  std::unordered_map<std::string, Entry> entries;
  std::list<std::string> recency;
};

// Allocated once and never destroyed, so a thread that still asks for documents while the process
// exits finds the mutex and the map intact.
SvgDocumentCache &documentCache() {
  static auto *cache = new SvgDocumentCache();
  return *cache;
}

// The document this thread obtained last through the cache; a weak
// reference, so it never keeps a document alive by itself.
struct SvgThreadSlot {
  // Empty until the first document is remembered; loadSvgDocument turns empty paths away before it
  // compares, so the empty slot never matches.
  std::string path;
  std::weak_ptr<const SvgDocument> document;
};
thread_local SvgThreadSlot threadSlot;

// TooLarge is kept apart from CannotOpen because the caller caches the first as an invalid
// document and caches nothing for the second.
enum class FileRead { Read, CannotOpen, TooLarge };

// The whole file, at most kMaxSvgFileBytes of it.
FileRead readSvgFile(const std::string &path, std::string &text) {
  std::error_code failure;
  // With an error code the test does not throw; when it fails it gives false and opening the file
  // decides. Directories are turned away here because some platforms let a stream open them.
  if (std::filesystem::is_directory(path, failure)) return FileRead::CannotOpen;
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return FileRead::CannotOpen;
  // One byte beyond the limit tells a file that is too large, however it
  // grows while it is read.
  constexpr std::size_t chunk = 64 * 1024;
  // A short read sets the end and fail bits and so ends the loop. A file of 100 KiB takes two
  // rounds: 65536 bytes, then 36864.
  while (file) {
    const std::size_t before = text.size();
    // Never 0: the loop returns as soon as the text passes the limit. At exactly 8 MiB one byte of
    // room is left, and a read that fills it means TooLarge.
    const std::size_t room = static_cast<std::size_t>(kMaxSvgFileBytes) + 1 - before;
    text.resize(before + std::min(chunk, room));
    file.read(text.data() + before, static_cast<std::streamsize>(text.size() - before));
    // Cuts the text back to the bytes that arrived, so no zero padding from the resize reaches the
    // parser.
    text.resize(before + static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxSvgFileBytes) return FileRead::TooLarge;
  }
  if (file.bad()) return FileRead::CannotOpen;
  return FileRead::Read;
}

// Every successful way out of loadSvgDocument passes through here, so the slot's path and document
// change together. The slot takes a weak reference; the caller gets the owning one.
std::shared_ptr<const SvgDocument> rememberInThread(std::string_view path, std::shared_ptr<const SvgDocument> document) {
  threadSlot.path.assign(path);
  threadSlot.document = document;
  return document;
}

// The view box, stroke and colour defaults of a root tag.
void applySvgRootTag(SvgDocument &document, const SvgAttributeMap &attributes) {
  if (auto found = attributes.find("fill"); found != attributes.end()) document.fill = found->second;
  if (auto found = attributes.find("stroke"); found != attributes.end()) document.stroke = found->second;
  if (auto found = attributes.find("color"); found != attributes.end()) document.color = found->second;
  if (auto found = attributes.find("stroke-width"); found != attributes.end()) {
    document.strokeWidth = parseSvgLength(found->second, document.strokeWidth);
  }
  // Assigned, not merely switched on: an "svg" tag without the attribute sets it back to false.
  document.nonScalingStroke =
      lowerSvgText(trimSvgView(svgAttributeText(attributes, "vector-effect", ""))) == "non-scaling-stroke";
  // The key is lower case because parseSvgAttributes lowers names. When the attribute is present
  // it decides alone: "0 0 24" has only three numbers, so the box stays as it was and width and
  // height are not looked at.
  if (auto found = attributes.find("viewbox"); found != attributes.end()) {
    const std::vector<double> box = parseSvgNumberList(found->second);
    if (box.size() == 4 && box[2] > 0 && box[3] > 0) {
      document.viewBoxX = box[0];
      document.viewBoxY = box[1];
      document.viewBoxWidth = box[2];
      document.viewBoxHeight = box[3];
    }
    return;
  }
  // Without a view box the size stands in for it, with the origin left alone: width="32px"
  // height="16" gives a box of 32 by 16. A missing side keeps its present value.
  const double width = svgAttributeLength(attributes, "width", document.viewBoxWidth);
  const double height = svgAttributeLength(attributes, "height", document.viewBoxHeight);
  if (width > 0 && height > 0) {
    document.viewBoxWidth = width;
    document.viewBoxHeight = height;
  }
}

} // namespace

std::shared_ptr<const SvgDocument> loadSvgDocument(std::string_view path) {
  // And 2. Nothing for an empty path; this thread's last document
  // without the lock.
  if (path.empty()) return nullptr;
  if (threadSlot.path == path) {
    // The lock fails once the cache has dropped the document and no holder is left; the request
    // then goes on as an ordinary one. A hit here does not move the path in the order of use.
    if (auto document = threadSlot.document.lock()) return document;
  }
  SvgDocumentCache &cache = documentCache();
  const std::string key(path);
  // A hit under the lock.
  {
    std::lock_guard lock(cache.mutex);
    if (auto found = cache.entries.find(key); found != cache.entries.end()) {
      // Moves the node to the front without copying the path or invalidating the entry's iterator.
      cache.recency.splice(cache.recency.begin(), cache.recency, found->second.recency);
      return rememberInThread(path, found->second.document);
    }
  }
  // A miss: the file read and parsed with no lock held.
  std::string text;
  std::shared_ptr<const SvgDocument> parsed;
  // A file that cannot be opened returns before anything is stored, so the next request tries
  // again. One that is too large is stored as a default document, whose valid is false, and is not
  // read again while it stays cached.
  switch (readSvgFile(key, text)) {
  case FileRead::CannotOpen: return nullptr;
  case FileRead::TooLarge: parsed = std::make_shared<const SvgDocument>(); break;
  case FileRead::Read: parsed = parseSvgDocument(path, text); break;
  }
  // Stored, unless another thread stored the path meanwhile; the least
  // recently used entries beyond the limit go.
  std::shared_ptr<const SvgDocument> document;
  {
    std::lock_guard lock(cache.mutex);
    // Two threads can miss the same path together and both parse it. The first to get here stores
    // its document; the other drops its own and takes the stored one, so both share a single
    // object.
    if (auto found = cache.entries.find(key); found != cache.entries.end()) {
      cache.recency.splice(cache.recency.begin(), cache.recency, found->second.recency);
      document = found->second.document;
    } else {
      cache.recency.push_front(key);
      cache.entries.emplace(key, SvgDocumentCache::Entry{parsed, cache.recency.begin()});
      document = std::move(parsed);
      // The new path is at the front, so it is never the one evicted; the 257th document pushes
      // out the one at the back. Holders of an evicted document keep it alive through their own
      // references.
      while (cache.entries.size() > kSvgDocumentCacheLimit) {
        // Erased before the pop, since the key passed is the string inside the list node.
        cache.entries.erase(cache.recency.back());
        cache.recency.pop_back();
      }
    }
  }
  // Remembered by this thread.
  return rememberInThread(path, std::move(document));
}

// Takes the lock because other threads may be inserting or evicting.
std::size_t svgDocumentCacheSize() {
  SvgDocumentCache &cache = documentCache();
  std::lock_guard lock(cache.mutex);
  return cache.entries.size();
}

// Never gives null: text without a usable shape yields a document whose valid is false.
std::shared_ptr<SvgDocument> parseSvgDocument(std::string_view path, std::string_view text) {
  auto document = std::make_shared<SvgDocument>();
  // The tags, each on its own: from '<' to the next '>', quotes or not.
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = text.find('<', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('>', open + 1);
    // An unfinished tag at the end of the text is ignored, and what was read before it stays.
    if (close == std::string_view::npos) break;
    at = close + 1;
    std::string_view tag = trimSvgView(text.substr(open + 1, close - open - 1));
    // Closing tags, processing instructions, comments, declarations.
    if (tag.empty() || tag.front() == '/' || tag.front() == '?' || tag.front() == '!') continue;
    // The slash goes first so that an unquoted last value does not swallow it: "rect width=5/"
    // would otherwise give the value "5/".
    if (tag.back() == '/') {
      tag.remove_suffix(1);
      tag = trimSvgView(tag);
    }
    std::size_t nameEnd = 0;
    while (nameEnd < tag.size() && !isSvgSpace(tag[nameEnd]) && tag[nameEnd] != '/') ++nameEnd;
    const std::string name = lowerSvgText(tag.substr(0, nameEnd));
    SvgAttributeMap attributes = parseSvgAttributes(tag);
    // Runs before the map is used, so the root and the shape readers both work on what it leaves.
    applySvgStyleAttribute(attributes);
    if (name == "svg") {
      applySvgRootTag(*document, attributes);
    } else {
      parseSvgShape(*document, name, attributes);
    }
  }
  // Only after the loop, when every shape is in the document, including those that stand before a
  // style sheet in the text.
  applySvgStyleSheets(text, *document);
  // Switches the flag on for all shapes, even those read before the root tag, and never off for a
  // shape that set it itself.
  if (document->nonScalingStroke) {
    for (SvgElement &element : document->elements) element.nonScalingStroke = true;
  }
  document->valid = !path.empty() && document->viewBoxWidth > 0 && document->viewBoxHeight > 0 &&
                    !document->elements.empty();
  return document;
}

// Expects the tag without its angle brackets but with its name. For the text rect x="1" WIDTH = 5
// it gives x as 1 and width as 5. A repeated name keeps its last value.
SvgAttributeMap parseSvgAttributes(std::string_view tag) {
  SvgAttributeMap attributes;
  // Past the tag name.
  std::size_t at = 0;
  while (at < tag.size() && !isSvgSpace(tag[at])) ++at;
  const auto skipSpace = [&] {
    while (at < tag.size() && isSvgSpace(tag[at])) ++at;
  };
  for (;;) {
    // The next name.
    skipSpace();
    if (at >= tag.size()) break;
    // Up to '=', a blank or the end.
    const std::size_t nameStart = at;
    while (at < tag.size() && tag[at] != '=' && !isSvgSpace(tag[at])) ++at;
    std::string name = lowerSvgText(tag.substr(nameStart, at - nameStart));
    skipSpace();
    if (at < tag.size() && tag[at] == '=') {
      // Its value, quoted or up to the next blank.
      ++at;
      skipSpace();
      if (at >= tag.size()) break;
      std::string_view value;
      const char quote = tag[at];
      if (quote == '"' || quote == '\'') {
        const std::size_t start = at + 1;
        std::size_t end = tag.find(quote, start);
        // A missing closing quote makes the value run to the end of the tag.
        if (end == std::string_view::npos) end = tag.size();
        value = tag.substr(start, end - start);
        at = std::min(end + 1, tag.size());
      } else {
        const std::size_t start = at;
        while (at < tag.size() && !isSvgSpace(tag[at])) ++at;
        value = tag.substr(start, at - start);
      }
      attributes[std::move(name)] = std::string(value);
      continue;
    }
    // A bare name is dropped together with the word after it.
    while (at < tag.size() && !isSvgSpace(tag[at])) ++at;
  }
  return attributes;
}

bool parseSvgShape(SvgDocument &document, std::string_view tagName, const SvgAttributeMap &attributes) {
  SvgElement shape;
  // Paint comes first, with the document passed in for its defaults; the branches below fill in
  // only geometry. The shape is a local until it is kept, so a refused one leaves the document
  // untouched.
  applySvgPresentationAttributes(shape, document, attributes);
  // A missing or unreadable length counts as 0, which the size checks below then refuse.
  const auto length = [&](const char *name) { return svgAttributeLength(attributes, name, 0); };
  bool kept = false;
  if (tagName == "rect") {
    shape.kind = SvgElementKind::Rect;
    shape.x = length("x");
    shape.y = length("y");
    shape.width = length("width");
    shape.height = length("height");
    shape.cornerRadius = std::max(length("rx"), length("ry"));
    kept = shape.width > 0 && shape.height > 0;
  } else if (tagName == "circle") {
    shape.kind = SvgElementKind::Ellipse;
    shape.cx = length("cx");
    shape.cy = length("cy");
    shape.rx = shape.ry = length("r");
    kept = shape.rx > 0;
  } else if (tagName == "ellipse") {
    shape.kind = SvgElementKind::Ellipse;
    shape.cx = length("cx");
    shape.cy = length("cy");
    shape.rx = length("rx");
    shape.ry = length("ry");
    kept = shape.rx > 0 && shape.ry > 0;
  } else if (tagName == "line") {
    shape.kind = SvgElementKind::Line;
    shape.x1 = length("x1");
    shape.y1 = length("y1");
    shape.x2 = length("x2");
    shape.y2 = length("y2");
    kept = true;
  } else if (tagName == "polyline" || tagName == "polygon") {
    shape.kind = tagName == "polyline" ? SvgElementKind::Polyline : SvgElementKind::Polygon;
    shape.points = parseSvgNumberList(svgAttributeText(attributes, "points", ""));
    // At least two whole points: "1,2 3,4 5" gives five numbers and is dropped.
    kept = shape.points.size() >= 4 && shape.points.size() % 2 == 0;
  } else if (tagName == "path") {
    shape.kind = SvgElementKind::Path;
    // One error anywhere in the data refuses the whole path.
    kept = parseSvgPathData(svgAttributeText(attributes, "d", ""), shape.subpaths);
  }
  if (!kept) return false;
  document.elements.push_back(std::move(shape));
  return true;
}

// Traced: "12px" loses its letters and reads 12, "1.5 em" needs the second trim to read 1.5, and
// "auto" is used up entirely and gives the fallback.
double parseSvgLength(std::string_view text, double fallback) {
  std::string_view value = trimSvgView(text);
  while (!value.empty() && std::isalpha(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
  value = trimSvgView(value);
  if (value.empty()) return fallback;
  std::size_t at = 0;
  double number = 0;
  return readSvgDecimal(value, at, number) ? number : fallback;
}

// Names must be passed in lower case, as the map holds them. The fallback serves both a missing
// attribute and an unreadable one.
double svgAttributeLength(const SvgAttributeMap &attributes, const std::string &name, double fallback) {
  const auto found = attributes.find(name);
  return found == attributes.end() ? fallback : parseSvgLength(found->second, fallback);
}

// An attribute that is present but empty gives the empty text, not the fallback.
std::string svgAttributeText(const SvgAttributeMap &attributes, const std::string &name, std::string_view fallback) {
  const auto found = attributes.find(name);
  return found == attributes.end() ? std::string(fallback) : found->second;
}

// Commas become blanks, so a run of them counts as one gap: "1,,2" gives 1 and 2.
std::vector<double> parseSvgNumberList(std::string_view text) {
  std::string spaced(text);
  for (char &c : spaced) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ',') c = ' ';
  }
  std::vector<double> numbers;
  std::size_t at = 0;
  for (;;) {
    while (at < spaced.size() && isSvgSpace(spaced[at])) ++at;
    double value = 0;
    if (!readSvgDecimal(spaced, at, value)) break;
    numbers.push_back(value);
  }
  return numbers;
}

} // namespace zolv::runtime::gui::windows
