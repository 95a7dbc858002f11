/*
 * Gives the object sections seam one shared object whose text requests go straight to the artifact
 * store.
 */
#include "compiler/jit/ObjectSectionsInstall.h"

#include "compiler/jit/ObjectArtifactStore.h"
#include "compiler/sources/ObjectSections.h"

namespace zolv::compiler {

namespace {

class ArtifactStoreSections final : public ObjectSections {
public:
  std::string sectionText(const std::string &objectPath, const std::string &sectionGroup) override {
    return ObjectArtifactStore::sectionText(objectPath, sectionGroup);
  }
};

} // namespace

void installObjectSections() {
  // Static because its address is handed out: an automatic object would be gone on return.
  static ArtifactStoreSections sections;
  objectSectionsSeam().install(&sections);
}

} // namespace zolv::compiler
