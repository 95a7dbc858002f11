/*
 * Builds the object-section seam on first request and returns that same instance thereafter.
 */
#include "compiler/sources/ObjectSections.h"

namespace zolv::compiler {

ObjectSections::~ObjectSections() = default;

Seam<ObjectSections> &objectSectionsSeam() {
  static Seam<ObjectSections> seam("object sections");
  return seam;
}

} // namespace zolv::compiler
