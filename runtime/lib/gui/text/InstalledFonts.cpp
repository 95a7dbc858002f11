/*
 * Turns the platform's raw family names into a tidy sorted list, holds it for the life of the
 * process, and copies it into a new runtime ArrayList on each native call. The list itself is
 * plain C++ data; only the exported function touches runtime objects, under a GC root and with
 * error checks.
 */
#include "runtime/lib/gui/text/InstalledFonts.h"

#include "platform/display/Fonts.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/GcRootSlotGuard.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/gui/text/FontSpec.h"
#include "runtime/lib/text/AsciiText.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace zolv::runtime::gui::windows {

std::vector<std::string> normaliseFontFamilies(const std::vector<std::string> &raw) {
  std::vector<std::pair<std::string, std::string>> kept; // (lower-cased key, name)
  std::unordered_set<std::string> seen;
  for (const std::string &name : raw) {
    std::string trimmed = trimAsciiSpace(name);
    if (trimmed.empty() || trimmed.front() == '@') continue;
    std::string key = toLowerAscii(trimmed);
    // The set takes a copy of the key, so moving the key on the next line leaves the set intact.
    if (!seen.insert(key).second) continue;
    kept.emplace_back(std::move(key), std::move(trimmed));
  }
  // Pairs compare by key first, and the keys are unique here, so the original spelling does not
  // affect the order.
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> names;
  names.reserve(kept.size());
  for (auto &entry : kept) names.push_back(std::move(entry.second));
  return names;
}

const std::vector<std::string> &installedFamilies() {
  static const std::vector<std::string> families = [] {
    std::vector<std::string> names = normaliseFontFamilies(platform::display::listFontFamilyNames());
    if (names.empty()) names = {"Arial", "Consolas", "Segoe UI", "Times New Roman"};
    return names;
  }();
  return families;
}

} // namespace zolv::runtime::gui::windows

extern "C" void *zolv_gui_windows_Font__installedFamiliesNative() {
  using namespace zolv::runtime;
  return runGuardedNative(
      []() -> void * {
        void *list = Zolv_allocObject("ArrayList");
        if (list == nullptr) return nullptr;
        // Only this local holds the new list, so it is rooted before the loop creates strings.
        GcRootSlotGuard keepList(list);
        for (const std::string &name : gui::windows::installedFamilies()) {
          zolv_collections_ArrayList_add(list, newRuntimeString(name));
          // Stops at once so that no further string is created while an error is pending.
          if (hasPendingError()) break;
        }
        return list;
      },
      nullptr);
}
