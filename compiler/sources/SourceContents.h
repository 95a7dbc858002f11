// SourceContents: one source text with its lines, immutable and shared.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

// The text exactly as given (for a file, its bytes as stored) and its lines as
// views into it. Every '\n' ends a line; a final line without '\n' is a line;
// a '\r' before '\n' stays part of its line. Never copied or moved, because
// the views point into the object's own text.
struct SourceContents {
  explicit SourceContents(std::string text);
  SourceContents(const SourceContents &) = delete;
  SourceContents &operator=(const SourceContents &) = delete;

  const std::string text;
  std::vector<std::string_view> lines;
};

// Takes the text over and splits it into lines.
std::shared_ptr<const SourceContents> makeSourceContents(std::string text);

} // namespace zolv::compiler
