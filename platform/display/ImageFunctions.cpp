// libpng and TurboJPEG, looked up in their shared libraries on first use.
#include "platform/display/ImageFunctions.h"

#include "platform/display/FunctionTables.h"

#include <mutex>

namespace zolv::platform::display {
namespace {

// The number in the file name is the library's binary interface, which has to fit the header that
// the table's pointer types come from.
const std::vector<std::string> pngFileNames = {"libpng16.so.16"};
const std::vector<std::string> jpegFileNames = {"libturbojpeg.so.0"};

// Opens the library and fills one slot per name in the .def file. The library is not closed here,
// because the pointers in the table lead into it.
bool fillPngTable(PngFunctions &table, const std::vector<std::string> &names, std::string &error) {
  void *library = openTableLibrary(names, "the PNG library", error);
  if (library == nullptr) return false;
  FunctionTable fill(dynamicLoader(), library, "the PNG library", error);
// One list makes both the struct's fields and these lookups, so a slot and its symbol cannot get
// different names. A function added to the .def file is looked up here without further change.
#define ZOLV_PNG_FUNCTION(name) fill.required(table.name, #name);
#include "platform/display/ImageFunctions.def"
  return fill.complete();
}

bool fillJpegTable(JpegFunctions &table, const std::vector<std::string> &names, std::string &error) {
  void *library = openTableLibrary(names, "the TurboJPEG library", error);
  if (library == nullptr) return false;
  FunctionTable fill(dynamicLoader(), library, "the TurboJPEG library", error);
#define ZOLV_TURBOJPEG_FUNCTION(name) fill.required(table.name, #name);
#include "platform/display/ImageFunctions.def"
  return fill.complete();
}

// One library's table with the result of loading it. Everything but the flag is written inside
// call_once and only read afterwards, so readers need no lock.
template <typename Table>
struct LoadedImageFunctions {
  std::once_flag once;
  bool loaded = false;
  std::string error;
  Table table;
};

template <typename Table, typename Fill>
const Table *loadImageTableOnce(LoadedImageFunctions<Table> &functions, const std::vector<std::string> &names, Fill fill,
                      std::string &error) {
  // Threads that arrive during the first load wait here until it is finished. A failure is
  // remembered too: later calls hand out the stored error and do not try the library again.
  std::call_once(functions.once, [&] { functions.loaded = fill(functions.table, names, functions.error); });
  if (!functions.loaded) {
    error = functions.error;
    return nullptr;
  }
  return &functions.table;
}

} // namespace

const PngFunctions *loadPngFunctions(std::string &error) {
  // A function-local static, so the returned pointer stays good for later calls and can be shared
  // between threads.
  static LoadedImageFunctions<PngFunctions> functions;
  return loadImageTableOnce(functions, pngFileNames, fillPngTable, error);
}

const JpegFunctions *loadJpegFunctions(std::string &error) {
  static LoadedImageFunctions<JpegFunctions> functions;
  return loadImageTableOnce(functions, jpegFileNames, fillJpegTable, error);
}

// Fills a scratch table outside the once-only load, so trying other file names changes nothing for
// the decoders.
std::string pngLibraryProblem(const std::vector<std::string> &fileNames) {
  PngFunctions scratch;
  std::string error;
  return fillPngTable(scratch, fileNames, error) ? std::string() : error;
}

std::string jpegLibraryProblem(const std::vector<std::string> &fileNames) {
  JpegFunctions scratch;
  std::string error;
  return fillJpegTable(scratch, fileNames, error) ? std::string() : error;
}

} // namespace zolv::platform::display
