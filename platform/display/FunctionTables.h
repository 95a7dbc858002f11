// Tables of functions filled from shared libraries that the display loads
// when it first needs them, not with the process: Xlib and its extensions
// (X11Functions.def), FreeType and fontconfig (FontFunctions.def), libpng and
// TurboJPEG (ImageFunctions.def). A program that opens no window, sets no
// text and reads no image maps none of them, and a machine without them
// runs every other program. Each table is a struct of one pointer per
// function, declared from the library's own header (decltype), and every
// call of this folder goes through it.
#pragma once

#include "platform/SharedLibrary.h"

#include <string>
#include <type_traits>
#include <vector>

namespace zolv::platform::display {

// Fills the slots of one library's functions by their names; the first that
// the library lacks makes the table incomplete and names itself in the error.
class FunctionTableFiller {
public:
  FunctionTableFiller(void *library, std::string libraryWord, std::string &error)
      : library_(library), libraryWord_(std::move(libraryWord)), error_(error) {}
  template <typename Slot>
  void operator()(const char *name, Slot &slot) {
    slot = reinterpret_cast<std::remove_reference_t<Slot>>(sharedLibrarySymbol(library_, name));
    if (slot != nullptr || !complete_) return;
    complete_ = false;
    error_ = libraryWord_ + " has no function " + name;
  }
  bool complete() const { return complete_; }

private:
  void *library_;
  std::string libraryWord_;
  std::string &error_;
  bool complete_ = true;
};

// The file names joined for a message ("libpng16.so.16, libpng.so").
inline std::string joinedLibraryNames(const std::vector<std::string> &names) {
  std::string text;
  for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Opens the library under one of its file names; null with the error set
// ("cannot load " + the word + " (" + names + ")") when none loads.
inline void *openTableLibrary(const std::vector<std::string> &names, const std::string &libraryWord,
                              std::string &error) {
  void *library = openSharedLibrary(names);
  if (library == nullptr) error = "cannot load " + libraryWord + " (" + joinedLibraryNames(names) + ")";
  return library;
}

// What keeps a table's libraries from loading under the given file names
// (empty when they load with every function), for tests; Xlib's is
// x11LibraryProblem (DisplayConnection.h).
std::string fontLibraryProblem(const std::vector<std::string> &freetypeNames,
                               const std::vector<std::string> &fontconfigNames);
std::string pngLibraryProblem(const std::vector<std::string> &fileNames);
std::string jpegLibraryProblem(const std::vector<std::string> &fileNames);

} // namespace zolv::platform::display
