#include "compiler/codegen/calls/GenericSpecializationSeam.h"

namespace zolv::compiler {

GenericSpecialization::~GenericSpecialization() = default;

Seam<GenericSpecialization> &genericSpecializationSeam() {
  static Seam<GenericSpecialization> seam("generic specialisation");
  return seam;
}

} // namespace zolv::compiler
