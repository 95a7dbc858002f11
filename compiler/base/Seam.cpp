/*
 * Builds and throws the internal error that Seam::get raises while nothing is installed.
 */
#include "compiler/base/Seam.h"

#include <stdexcept>
#include <string>

namespace zolv::compiler {

void failUninstalledSeam(const char *name) {
  throw std::logic_error(std::string("internal error: the seam '") + name + "' is used before anything installed it");
}

} // namespace zolv::compiler
