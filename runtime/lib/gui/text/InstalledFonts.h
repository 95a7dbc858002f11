// The font families installed on the machine, as the Font class lists them:
// read from fontconfig once per process, trimmed, without repetitions that
// differ only in letter case, sorted without regard to letter case.
#pragma once

#include <string>
#include <vector>

namespace zolv::runtime::gui::windows {

// Trims each name, drops empty names and those beginning with '@', keeps
// the first form of names equal but for letter case, and sorts by the
// lower-cased forms (byte order, a prefix first).
std::vector<std::string> normaliseFontFamilies(const std::vector<std::string> &raw);

// The process's list, built on the first call (four common names when the
// machine lists none).
const std::vector<std::string> &installedFamilies();

} // namespace zolv::runtime::gui::windows

extern "C" {
// Font._installedFamiliesNative(): a new ArrayList of the names.
void *zolv_gui_windows_Font__installedFamiliesNative();
}
