/*
 * Holds the one settings seam, built on the first settingsSeam call.
 */
#include "compiler/base/Settings.h"

namespace zolv::compiler {

Settings::~Settings() = default;

Seam<Settings> &settingsSeam() {
  static Seam<Settings> seam("settings");
  return seam;
}

} // namespace zolv::compiler
