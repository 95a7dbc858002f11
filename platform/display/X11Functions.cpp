// The Xlib functions, looked up in their shared libraries on first use.
#include "platform/display/DisplayConnection.h"
#include "platform/display/DisplayX11.h"

#include "platform/display/FunctionTables.h"

#include <mutex>
#include <string>
#include <vector>

namespace zolv::platform::display {
namespace {

struct LoadedFunctions {
  std::once_flag once;
  bool loaded = false;
  std::string error;
  X11Functions table;
};

LoadedFunctions &loadedFunctions() {
  static LoadedFunctions functions;
  return functions;
}

const std::vector<std::string> xlibFileNames = {"libX11.so.6"};

// Fills the table from Xlib under one of its file names and the extensions'
// libraries; the extensions' entries stay null when theirs does not load.
bool fillTable(X11Functions &table, const std::vector<std::string> &xlibNames, std::string &error) {
  void *xlib = openTableLibrary(xlibNames, "the X11 library", error);
  if (xlib == nullptr) return false;
  FunctionTable lookUp(dynamicLoader(), xlib, "the X11 library", error);
#define ZOLV_X11_FUNCTION(name) lookUp.required(table.name, #name);
#include "platform/display/X11Functions.def"
  if (!lookUp.complete()) return false;
  // An extension counts only with all of its functions.
  std::string extensionError;
#if defined(ZOLV_DISPLAY_HAVE_XEXT)
  if (void *xext = openSharedLibrary({"libXext.so.6"})) {
    FunctionTable xextTable(dynamicLoader(), xext, "libXext", extensionError);
#define ZOLV_X11_FUNCTION(name)
#define ZOLV_XEXT_FUNCTION(name) xextTable.required(table.name, #name);
#include "platform/display/X11Functions.def"
    if (!xextTable.complete()) {
#define ZOLV_X11_FUNCTION(name)
#define ZOLV_XEXT_FUNCTION(name) table.name = nullptr;
#include "platform/display/X11Functions.def"
    }
  }
#endif
#if defined(ZOLV_DISPLAY_HAVE_XRANDR)
  if (void *xrandr = openSharedLibrary({"libXrandr.so.2"})) {
    FunctionTable xrandrTable(dynamicLoader(), xrandr, "libXrandr", extensionError);
#define ZOLV_X11_FUNCTION(name)
#define ZOLV_XRANDR_FUNCTION(name) xrandrTable.required(table.name, #name);
#include "platform/display/X11Functions.def"
    if (!xrandrTable.complete()) {
#define ZOLV_X11_FUNCTION(name)
#define ZOLV_XRANDR_FUNCTION(name) table.name = nullptr;
#include "platform/display/X11Functions.def"
    }
  }
#endif
  return true;
}

} // namespace

bool loadX11Functions(std::string &error) {
  LoadedFunctions &functions = loadedFunctions();
  std::call_once(functions.once,
                 [&functions] { functions.loaded = fillTable(functions.table, xlibFileNames, functions.error); });
  if (!functions.loaded) error = functions.error;
  return functions.loaded;
}

std::string x11LibraryProblem(const std::vector<std::string> &fileNames) {
  X11Functions scratch;
  std::string error;
  return fillTable(scratch, fileNames, error) ? std::string() : error;
}

const X11Functions &x11() { return loadedFunctions().table; }

} // namespace zolv::platform::display
