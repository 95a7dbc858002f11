// The canonical source keys of the type context: the tables keyed by source
// file (generic templates, declared types, file-private types) key a path by
// the source manager's canonical form of it. The source manager sits above
// the context, so the context asks for keys through this seam; the source
// layer installs it (installSourceKeys, compiler/sources/SourceKeysInstall.h)
// in every program that links it. Internal to the type context.
#pragma once

#include "compiler/base/Seam.h"

#include <string>

namespace zolv::compiler {

class SourceKeys {
public:
  virtual ~SourceKeys();
  // The canonical key of a path that is not empty.
  virtual std::string canonicalSourceKey(const std::string &path) = 0;
};

// The seam named "source keys".
Seam<SourceKeys> &sourceKeysSeam();

// The canonical key of the path; empty for an empty path.
std::string canonicalSourceKeyOf(const std::string &path);

} // namespace zolv::compiler
