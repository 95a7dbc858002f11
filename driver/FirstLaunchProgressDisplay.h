// The progress display of the first launch: what the first-launch step talks
// to while the standard library is prepared, and the texts it shows.
//
// On a terminal the display draws on standard error: a title naming the
// version, two lines of explanation, a progress bar with its percentage and
// the phase text, and, when older versions were found and standard input is
// a terminal too, a line offering their removal that the space bar toggles
// (standard input is in raw mode meanwhile, given back on every way out).
// Without a terminal on standard error the display is silent and its choice
// stays off.
#pragma once

#include "compiler/jit/StandardLibraryBootstrap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zolv::runtime {

// What the first-launch step sees of a display. update and
// wantsOldCacheRemoval are called only from the thread that owns it;
// destroying it ends the display.
class FirstLaunchProgressDisplay {
public:
  virtual ~FirstLaunchProgressDisplay() = default;
  virtual void update(const compiler::StandardLibraryBootstrapProgress &progress) = 0;
  // The user's choice as it is now; never waits for the user.
  virtual bool wantsOldCacheRemoval() = 0;
};

// 100 in phase 3; 0 without a total; else completed / total * 100 rounded
// down and kept within 0..99, so a running build never shows 100.
int firstLaunchPercent(const compiler::StandardLibraryBootstrapProgress &progress);

// The line that names what the preparation is doing.
std::string firstLaunchPhaseText(const compiler::StandardLibraryBootstrapProgress &progress);

// The terminal's progress line: a bar, the percent and the phase text, cut to
// fit within `columns` characters (0: no limit). Control characters of the
// phase text are shown as '?', so a name cannot steer the terminal.
std::string firstLaunchProgressLine(const compiler::StandardLibraryBootstrapProgress &progress, std::size_t columns);

// The terminal's removal line for `count` older versions, ticked or not.
std::string firstLaunchRemovalLine(std::uint64_t count, bool chosen);

} // namespace zolv::runtime

namespace zolv {

// The display of this platform: the terminal display when standard error is
// a terminal, else the silent one. Construction errors propagate.
std::unique_ptr<runtime::FirstLaunchProgressDisplay> createFirstLaunchProgressDisplay(std::string version,
                                                                                     std::uint64_t oldCacheCount);

} // namespace zolv
