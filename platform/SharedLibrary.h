// Shared libraries opened at run time by file name, for libraries the
// program is not linked against: the one loader interface, the one helper
// that fills a table of functions from a library, the one message for a
// library or a symbol that is missing, and the file names under which this
// system holds the libraries that the natives load.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zolv::platform {

// Opens the first of the file names that loads (searched as the dynamic
// loader searches); null when none does. A library opened stays loaded.
void *openSharedLibrary(const std::vector<std::string> &fileNames);

// The address of a symbol of an opened library, or of the libraries it
// depends on (searched after it); null when none has it.
void *sharedLibrarySymbol(void *library, const char *name);

// The address of a symbol of the running program or of a library it loaded
// into the global scope (dlsym RTLD_DEFAULT); null when none has it.
void *processSymbol(const char *name);

// How a table finds its library: the dynamic loader in the product; a test
// gives the table it tests a loader of its own (one that opens nothing, or
// hides some symbols of the real library).
class SharedLibraryLoader {
public:
  virtual ~SharedLibraryLoader() = default;
  // The first of the file names that loads; null when none does.
  virtual void *open(const std::vector<std::string> &fileNames) = 0;
  // The address of a symbol of a library that open gave; null when it has none.
  virtual void *symbol(void *library, const char *name) = 0;
};

// The dynamic loader: openSharedLibrary and sharedLibrarySymbol.
SharedLibraryLoader &dynamicLoader();

// A library loaded at run time: the word that names it in messages
// ("libssl", "the X11 library") and its file names, tried in order.
struct LibraryFiles {
  std::string word;
  std::vector<std::string> fileNames;
};

// The one message for a library that does not load:
// "Unable to load libssl (libssl.so.3, libssl.so.1.1, libssl.so)".
std::string libraryNotLoadedMessage(const LibraryFiles &library);
// The one message for a library that loads without a symbol a table needs:
// "Unable to load libssl: no symbol SSL_get_verify_result".
std::string symbolMissingMessage(const std::string &word, const std::string &symbol);

// Opens the library through the loader; null with the error set to
// libraryNotLoadedMessage when none of its file names loads.
void *openLibrary(SharedLibraryLoader &loader, const LibraryFiles &library, std::string &error);

// Fills the slots of a table of functions (one pointer per function, with
// the library's own signature) from one opened library. Entries are filled
// in the order they are asked for; the first required one that the library
// lacks ends the filling: the error names it and the library
// (symbolMissingMessage), and it and every later entry stay null.
class FunctionTable {
public:
  FunctionTable(SharedLibraryLoader &loader, void *library, std::string word, std::string &error)
      : loader_(loader), library_(library), word_(std::move(word)), error_(error) {}
  FunctionTable(const FunctionTable &) = delete;
  FunctionTable &operator=(const FunctionTable &) = delete;

  // A required entry, looked up under its name, then under the fallback name
  // when there is one (ODBC's narrow "A" entry points); false when it is missing.
  template <typename Slot>
  bool required(Slot &slot, const char *name, const char *fallback = nullptr) {
    void *address = complete_ ? find(name, fallback) : nullptr;
    slot = reinterpret_cast<std::remove_reference_t<Slot>>(address);
    if (address != nullptr || !complete_) return address != nullptr;
    complete_ = false;
    error_ = symbolMissingMessage(word_, name);
    return false;
  }
  // An entry the table can do without: null when the library lacks it.
  template <typename Slot>
  bool optional(Slot &slot, const char *name) {
    void *address = complete_ ? find(name, nullptr) : nullptr;
    slot = reinterpret_cast<std::remove_reference_t<Slot>>(address);
    return address != nullptr;
  }
  // Whether every required entry asked for so far was found.
  bool complete() const { return complete_; }

private:
  void *find(const char *name, const char *fallback);

  SharedLibraryLoader &loader_;
  void *library_;
  std::string word_;
  std::string &error_;
  bool complete_ = true;
};

// The libraries that the natives load at run time, under this system's file
// names: OpenSSL 3 first, then 1.1, then the unversioned name. libssl's own
// libcrypto serves the TLS table through libssl (sharedLibrarySymbol), so the
// two libraries always come from one OpenSSL.
const LibraryFiles &libsslFiles();
// libcrypto for the cryptography natives: OpenSSL 3, then the unversioned name.
const LibraryFiles &libcryptoFiles();
// The ODBC driver manager (unixODBC).
const LibraryFiles &odbcDriverManagerFiles();
// libcurl for the HTTP client's transfers in process (the library the curl
// program itself runs on).
const LibraryFiles &libcurlFiles();

} // namespace zolv::platform
