// Stand-ins for the text natives that the runtime core calls and that are
// not built yet. Each fails with the pending error "native function 'NAME'
// is not available in this build" and its null or zero result.
#include "runtime/lib/LibraryServices.h"

#include <string>

#include "runtime/core/frames/PendingErrors.h"

namespace zolv::runtime {

namespace pending_detail {

void notAvailable(const char *name) {
  const std::string message = std::string("native function '") + name + "' is not available in this build";
  Zolv_raise("UncheckedException", message.c_str());
}

} // namespace pending_detail

} // namespace zolv::runtime

namespace pending = zolv::runtime::pending_detail;

extern "C" {

char *Zolv_formatText(const char *, std::int64_t, std::int32_t) {
  pending::notAvailable("Zolv_formatText");
  return nullptr;
}

char *Zolv_formatInt(std::int64_t, std::int64_t, std::int32_t) {
  pending::notAvailable("Zolv_formatInt");
  return nullptr;
}

char *Zolv_formatIntBase(std::int64_t, std::int64_t, std::int32_t, std::int32_t, std::int32_t) {
  pending::notAvailable("Zolv_formatIntBase");
  return nullptr;
}

char *Zolv_formatDoubleEx(double, std::int64_t, std::int64_t, std::int32_t, std::int32_t) {
  pending::notAvailable("Zolv_formatDoubleEx");
  return nullptr;
}

char *Zolv_stringSetCharAt(const char *, std::int64_t, std::int64_t) {
  pending::notAvailable("Zolv_stringSetCharAt");
  return nullptr;
}

std::int64_t __zolv_propget_zolv_String_size(const char *) {
  pending::notAvailable("__zolv_propget_zolv_String_size");
  return 0;
}

} // extern "C"
