#include "runtime/core/eval/CallbackObjects.h"

namespace zolv::runtime {

bool tryInvokeCallbackObject(const void *, void *, void *&result, std::string &error) {
  result = nullptr;
  error.clear();
  return false;
}

bool tryInvokeFunctionalCallback(const void *, std::string_view, void *, void *&result, std::string &error) {
  result = nullptr;
  error.clear();
  return false;
}

} // namespace zolv::runtime
