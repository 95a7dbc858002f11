// For the image decoders' own file only: the libpng and TurboJPEG functions,
// each library loaded when the first image of its format is decoded
// (FunctionTables.h).
#pragma once

#include <png.h>
#include <turbojpeg.h>

#include <string>
#include <vector>

namespace zolv::platform::display {

struct PngFunctions {
#define ZOLV_PNG_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/display/ImageFunctions.def"
};

struct JpegFunctions {
#define ZOLV_TURBOJPEG_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/display/ImageFunctions.def"
};

// Load their library once (later calls give the first answer): null with
// the reason when it or one of its functions is missing.
const PngFunctions *loadPngFunctions(std::string &error);
const JpegFunctions *loadJpegFunctions(std::string &error);

} // namespace zolv::platform::display
