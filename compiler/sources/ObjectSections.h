// What the class loader asks of the object artifact store
// (compiler/jit/ObjectArtifactStore.h, LLVM's object library behind it),
// which sits above it: the text of a section group of a compiled object
// file (the object metadata ".zolv.meta"). The store installs it at start-up
// (installObjectSections, compiler/jit/ObjectSectionsInstall.h: zolvw's main,
// and zolv_classloader_installed for the programs that run the real loader).
#pragma once

#include "compiler/base/Seam.h"

#include <string>

namespace zolv::compiler {

class ObjectSections {
public:
  virtual ~ObjectSections();
  // The text stored under the section group name, or empty text.
  virtual std::string sectionText(const std::string &objectPath, const std::string &sectionGroup) = 0;
};

// The seam named "object sections".
Seam<ObjectSections> &objectSectionsSeam();

} // namespace zolv::compiler
