/*
 * Decides whether received bytes can become a runtime string, and takes them out of the reader's
 * buffer only once that string exists.
 */
#include "runtime/lib/net/StreamText.h"

#include <algorithm>
#include <cstdint>

#include "runtime/core/objects/RuntimeStrings.h"

#include "runtime/lib/io/PathText.h"

namespace zolv::runtime::net {

std::string streamTextFault(std::string_view origin, std::string_view bytes, StreamTextUnit unit) {
  constexpr std::string_view kAdvice = " (read it with receiveBytes)";
  // The NUL check comes before the Block return, so it holds for both units.
  if (bytes.find('\0') != std::string_view::npos)
    return std::string(origin) + " data contains a NUL byte" + std::string(kAdvice);
  if (unit == StreamTextUnit::Block) return {};
  // A negative offset means valid text.
  const std::int64_t offset = utf8ErrorOffset(bytes);
  if (offset < 0) return {};
  return std::string(origin) + " data is not valid UTF-8 at byte " + std::to_string(offset) + std::string(kAdvice);
}

void *takeStreamText(std::string &pending, std::size_t length, std::string_view origin, std::string &fault) {
  const std::string_view bytes(pending.data(), std::min(length, pending.size()));
  fault = streamTextFault(origin, bytes, StreamTextUnit::Whole);
  if (!fault.empty()) return nullptr;
  void *text = newUnpinnedRuntimeString(bytes);
  // When the string could not be made, the bytes stay pending, as refused ones do.
  if (text != nullptr) pending.erase(0, bytes.size());
  return text;
}

} // namespace zolv::runtime::net
