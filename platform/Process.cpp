#include "platform/Process.h"

#include <system_error>

namespace zolv::platform {

std::filesystem::path executablePath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return path;
}

} // namespace zolv::platform
