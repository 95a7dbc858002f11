/*
 * Splits a source text into line views in one pass and keeps the counter that tells derived
 * results when texts have changed. makeSourceContents drops a leading byte order mark before it
 * constructs the object, so no line view covers the mark. copySourceLines gives callers that need
 * strings of their own a detached copy.
 */
#include "compiler/sources/SourceContents.h"

#include <algorithm>
#include <atomic>

namespace zolv::compiler {

namespace {
// sourceTextGeneration: process-wide, atomic, no lock; any thread reads or advances it.
std::atomic<std::uint64_t> textGeneration{1};
constexpr std::size_t kMaxReservedLines = 4096;
constexpr std::size_t kBytesPerReservedLine = 32;
} // namespace

SourceContents::SourceContents(std::string source) : text(std::move(source)) {
  if (text.empty()) return;
  // The reservation is only an estimate with an upper limit: 320 bytes reserve 11 entries, and a
  // longer list still grows by itself.
  lines.reserve(std::min(text.size() / kBytesPerReservedLine + 1, kMaxReservedLines));
  const std::string_view all(text);
  std::size_t position = 0;
  while (position < all.size()) {
    const std::size_t end = all.find('\n', position);
    if (end == std::string_view::npos) {
      lines.push_back(all.substr(position));
      break;
    }
    lines.push_back(all.substr(position, end - position));
    // For "a\nb\n" position reaches the size after the last '\n', so the list holds two lines and
    // no empty third one.
    position = end + 1;
  }
}

std::shared_ptr<const SourceContents> makeSourceContents(std::string text) {
  // A UTF-8 byte order mark before the first line is no part of the source.
  if (text.starts_with(utf8ByteOrderMark)) text.erase(0, utf8ByteOrderMark.size());
  return std::make_shared<const SourceContents>(std::move(text));
}

void copySourceLines(const SourceContents &contents, std::vector<std::string> &lines, std::string &text) {
  lines.clear();
  lines.reserve(contents.lines.size());
  for (const std::string_view line : contents.lines) lines.emplace_back(line);
  text = contents.text;
  if (!text.empty() && text.back() != '\n') text += '\n';
}

std::uint64_t sourceTextGeneration() { return textGeneration.load(std::memory_order_acquire); }

void advanceSourceTextGeneration() { textGeneration.fetch_add(1, std::memory_order_acq_rel); }

} // namespace zolv::compiler
