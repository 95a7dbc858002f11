/*
 * Keeps one dotted-reference seam for the whole process, built on the first request for it.
 */
#include "compiler/codegen/nodes/DottedReferenceCheck.h"

namespace zolv::compiler {

DottedReferenceCheck::~DottedReferenceCheck() = default;

Seam<DottedReferenceCheck> &dottedReferenceCheckSeam() {
  static Seam<DottedReferenceCheck> seam("dotted-reference check");
  return seam;
}

} // namespace zolv::compiler
