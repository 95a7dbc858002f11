#include "runtime/core/invocation/ReflectedDispatch.h"

namespace zolv::runtime {

ReflectedDispatch resolveReflectedDispatch(const void *, std::string_view, std::int32_t, std::string_view) {
  return {};
}

bool invokeReflectedDispatch(const ReflectedDispatch &, void *, void *, void *&result, std::string &errorText) {
  result = nullptr;
  errorText = kReflectedDispatchUnavailable;
  return false;
}

bool isFunctionTypeText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '(') return false;
  int depth = 0;
  for (std::size_t i = first; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')' && --depth == 0) {
      const std::size_t arrow = text.find_first_not_of(" \t", i + 1);
      return arrow != std::string_view::npos && text.substr(arrow).starts_with("->");
    }
  }
  return false;
}

bool callbackMatchesFunctionType(const void *, std::string_view) { return false; }

} // namespace zolv::runtime
