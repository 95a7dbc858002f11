/*
 * Cleans a text in one left-to-right pass that copies bytes to a result and, at a '$', looks back
 * over the name just copied. Noting and cleaning take the same mutex, so the set does not change
 * during a pass.
 */
#include "compiler/base/FileKeyDisplay.h"

#include <mutex>
#include <set>

namespace zolv::compiler {

namespace {

struct NotedFileKeys {
  std::mutex mutex;
  std::set<std::string, std::less<>> keys;
};

NotedFileKeys &notedFileKeys() {
  static NotedFileKeys noted;
  return noted;
}

bool isNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

void noteFileKey(std::string_view key) {
  if (key.empty()) return;
  NotedFileKeys &noted = notedFileKeys();
  const std::lock_guard lock(noted.mutex);
  // Searching by view first avoids building a string for a key already in the set.
  if (noted.keys.find(key) == noted.keys.end()) noted.keys.emplace(key);
}

std::string withoutNotedFileKeys(std::string text) {
  if (text.find('$') == std::string::npos) return text;
  NotedFileKeys &noted = notedFileKeys();
  const std::lock_guard lock(noted.mutex);
  if (noted.keys.empty()) return text;
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '$' && i + 1 < text.size() && isNameByte(text[i + 1])) {
      // The whole run of name bytes before the '$' must be a key: with only "app" noted, "app$P"
      // becomes "P" but "myapp$P" stays.
      std::size_t start = shown.size();
      while (start > 0 && isNameByte(shown[start - 1])) --start;
      if (start < shown.size() && noted.keys.find(std::string_view(shown).substr(start)) != noted.keys.end()) {
        shown.resize(start);
        continue;
      }
    }
    shown += c;
  }
  return shown;
}

} // namespace zolv::compiler
