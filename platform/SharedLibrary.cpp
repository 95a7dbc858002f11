// Shared libraries through the dynamic loader.
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace zolv::platform {

void *openSharedLibrary(const std::vector<std::string> &fileNames) {
  for (const std::string &name : fileNames) {
    if (void *library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
  }
  return nullptr;
}

void *sharedLibrarySymbol(void *library, const char *name) {
  return library == nullptr || name == nullptr ? nullptr : ::dlsym(library, name);
}

} // namespace zolv::platform
