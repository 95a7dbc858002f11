// Tables of functions filled from shared libraries that the display loads
// when it first needs them, not with the process: Xlib and its extensions
// (X11Functions.def), FreeType and fontconfig (FontFunctions.def), libpng and
// TurboJPEG (ImageFunctions.def). A program that opens no window, sets no
// text and reads no image maps none of them, and a machine without them
// runs every other program. Each table is a struct of one pointer per
// function, declared from the library's own header (decltype), and every
// call of this folder goes through it. The slots are filled by
// platform::FunctionTable.
#pragma once

#include "platform/SharedLibrary.h"

#include <string>
#include <vector>

namespace zolv::platform::display {

// A table's library under one of its file names, through the dynamic loader;
// null with the error set (platform::libraryNotLoadedMessage) when none loads.
inline void *openTableLibrary(const std::vector<std::string> &names, const std::string &libraryWord,
                              std::string &error) {
  return openLibrary(dynamicLoader(), LibraryFiles{libraryWord, names}, error);
}

// What keeps a table's libraries from loading under the given file names
// (empty when they load with every function), for tests; Xlib's is
// x11LibraryProblem (DisplayConnection.h).
std::string fontLibraryProblem(const std::vector<std::string> &freetypeNames,
                               const std::vector<std::string> &fontconfigNames);
std::string pngLibraryProblem(const std::vector<std::string> &fileNames);
std::string jpegLibraryProblem(const std::vector<std::string> &fileNames);

} // namespace zolv::platform::display
