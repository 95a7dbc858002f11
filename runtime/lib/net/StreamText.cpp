#include "runtime/lib/net/StreamText.h"

#include <cstdint>

#include "runtime/lib/io/PathText.h"

namespace zolv::runtime::net {

std::string streamTextFault(std::string_view origin, std::string_view bytes, StreamTextUnit unit) {
  constexpr std::string_view kAdvice = " (read it with receiveBytes)";
  if (bytes.find('\0') != std::string_view::npos)
    return std::string(origin) + " data contains a NUL byte" + std::string(kAdvice);
  if (unit == StreamTextUnit::Block) return {};
  const std::int64_t offset = utf8ErrorOffset(bytes);
  if (offset < 0) return {};
  return std::string(origin) + " data is not valid UTF-8 at byte " + std::to_string(offset) + std::string(kAdvice);
}

} // namespace zolv::runtime::net
