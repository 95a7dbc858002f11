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

void *processSymbol(const char *name) { return name == nullptr ? nullptr : ::dlsym(RTLD_DEFAULT, name); }

namespace {

class DynamicLoader final : public SharedLibraryLoader {
public:
  void *open(const std::vector<std::string> &fileNames) override { return openSharedLibrary(fileNames); }
  void *symbol(void *library, const char *name) override { return sharedLibrarySymbol(library, name); }
};

} // namespace

SharedLibraryLoader &dynamicLoader() {
  static auto *loader = new DynamicLoader();
  return *loader;
}

std::string libraryNotLoadedMessage(const LibraryFiles &library) {
  std::string names;
  for (const std::string &name : library.fileNames) names += (names.empty() ? "" : ", ") + name;
  return "Unable to load " + library.word + " (" + names + ")";
}

std::string symbolMissingMessage(const std::string &word, const std::string &symbol) {
  return "Unable to load " + word + ": no symbol " + symbol;
}

void *openLibrary(SharedLibraryLoader &loader, const LibraryFiles &library, std::string &error) {
  void *opened = loader.open(library.fileNames);
  if (opened == nullptr) error = libraryNotLoadedMessage(library);
  return opened;
}

void *FunctionTable::find(const char *name, const char *fallback) {
  if (library_ == nullptr) return nullptr;
  void *address = loader_.symbol(library_, name);
  if (address == nullptr && fallback != nullptr) address = loader_.symbol(library_, fallback);
  return address;
}

const LibraryFiles &libsslFiles() {
  static const LibraryFiles files{"libssl", {"libssl.so.3", "libssl.so.1.1", "libssl.so"}};
  return files;
}

const LibraryFiles &libcryptoFiles() {
  static const LibraryFiles files{"libcrypto", {"libcrypto.so.3", "libcrypto.so"}};
  return files;
}

const LibraryFiles &odbcDriverManagerFiles() {
  static const LibraryFiles files{"the ODBC driver manager", {"libodbc.so.2", "libodbc.so.1", "libodbc.so"}};
  return files;
}

const LibraryFiles &libcurlFiles() {
  static const LibraryFiles files{"libcurl", {"libcurl.so.4"}};
  return files;
}

} // namespace zolv::platform
