#include "compiler/sources/SourceParsing.h"

namespace zolv::compiler {

TokenStream::~TokenStream() = default;
SourceParsing::~SourceParsing() = default;

Seam<SourceParsing> &sourceParsingSeam() {
  static Seam<SourceParsing> seam("source parsing");
  return seam;
}

} // namespace zolv::compiler
