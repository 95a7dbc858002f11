/*
 * Defines the out-of-line destructor and the one seam object, constructed on first call.
 */
#include "compiler/sources/LoadedClassChecks.h"

namespace zolv::compiler {

LoadedClassChecks::~LoadedClassChecks() = default;

Seam<LoadedClassChecks> &loadedClassChecksSeam() {
  static Seam<LoadedClassChecks> seam("loaded class checks");
  return seam;
}

} // namespace zolv::compiler
