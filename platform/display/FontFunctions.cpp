// FreeType and fontconfig, looked up in their shared libraries on first use.
#include "platform/display/FontFunctions.h"

#include "platform/display/FunctionTables.h"

#include <mutex>

namespace zolv::platform::display {
namespace {

// Fills one process-wide table of FreeType and fontconfig function pointers on the first request.
// loadFontFunctions runs the fill and keeps its outcome; fontFunctions only hands out that table,
// whose entries are null until then, so the load must come first. fontLibraryProblem runs the same
// fill as a trial.
const std::vector<std::string> freetypeFileNames = {"libfreetype.so.6"};
const std::vector<std::string> fontconfigFileNames = {"libfontconfig.so.1"};

bool fillFontTable(FontFunctions &table, const std::vector<std::string> &freetypeNames,
               const std::vector<std::string> &fontconfigNames, std::string &error) {
  void *freetype = openTableLibrary(freetypeNames, "the FreeType library", error);
  if (freetype == nullptr) return false;
  void *fontconfig = openTableLibrary(fontconfigNames, "the fontconfig library", error);
  if (fontconfig == nullptr) return false;
  FunctionTable fromFreetype(dynamicLoader(), freetype, "the FreeType library", error);
  FunctionTable fromFontconfig(dynamicLoader(), fontconfig, "the fontconfig library", error);
#define ZOLV_FREETYPE_FUNCTION(name) fromFreetype.required(table.name, #name);
// Both lookups share one error string, so fontconfig names are tried only while no FreeType name
// is missing.
#define ZOLV_FONTCONFIG_FUNCTION(name) if (fromFreetype.complete()) fromFontconfig.required(table.name, #name);
#include "platform/display/FontFunctions.def"
  return fromFreetype.complete() && fromFontconfig.complete();
}

struct LoadedFontFunctions {
  std::once_flag once;
  bool loaded = false;
  std::string error;
  // A failed fill can leave some entries set, so `loaded` decides whether the table is usable, not
  // a single pointer.
  FontFunctions table;
};

LoadedFontFunctions &loadedFontFunctions() {
  static LoadedFontFunctions functions;
  return functions;
}

} // namespace

bool loadFontFunctions(std::string &error) {
  LoadedFontFunctions &functions = loadedFontFunctions();
  // Threads arriving during the first load wait for it to end. A failure is kept as well and is
  // not retried.
  std::call_once(functions.once, [&functions] {
    functions.loaded = fillFontTable(functions.table, freetypeFileNames, fontconfigFileNames, functions.error);
  });
  if (!functions.loaded) error = functions.error;
  return functions.loaded;
}

const FontFunctions &fontFunctions() { return loadedFontFunctions().table; }

std::string fontLibraryProblem(const std::vector<std::string> &freetypeNames,
                               const std::vector<std::string> &fontconfigNames) {
  // A separate table, so trying other file names cannot change the pointers that open fonts use.
  FontFunctions scratch;
  std::string error;
  return fillFontTable(scratch, freetypeNames, fontconfigNames, error) ? std::string() : error;
}

} // namespace zolv::platform::display
