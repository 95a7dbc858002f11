// Shared libraries opened at run time by file name, for libraries the
// program is not linked against.
#pragma once

#include <string>
#include <vector>

namespace zolv::platform {

// Opens the first of the file names that loads (searched as the dynamic
// loader searches); null when none does. A library opened stays loaded.
void *openSharedLibrary(const std::vector<std::string> &fileNames);

// The address of a symbol of an opened library; null when it has none.
void *sharedLibrarySymbol(void *library, const char *name);

} // namespace zolv::platform
