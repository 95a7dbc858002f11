#include "compiler/jit/CompilerCacheAbi.h"

#include "compiler/base/Settings.h"
#include "platform/FileRead.h"
#include "platform/FileStat.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>

namespace zolv::compiler {

namespace fs = std::filesystem;

int compilerAbiVersion() { return zolv::compilerAbiNumber; }

fs::path compilerAbiStampPath() {
  return fs::path(settings().versionCacheRoot()) / zolv::compilerAbiStampFileName;
}

CompilerAbiStampState readCompilerAbiStampState() {
  platform::FileStat status;
  if (!platform::statFile(compilerAbiStampPath(), status) || !status.isRegularFile) return {};
  return {true, status.writeTime};
}

bool compilerAbiStampIsCurrent(const fs::path &stampPath) {
  // Only a regular file is read: a pipe or a device there must not block the run.
  std::string bytes;
  if (!platform::readFileBytes(stampPath, bytes)) return false;
  std::string line = bytes.substr(0, bytes.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const char *begin = line.c_str();
  char *end = nullptr;
  errno = 0;
  const long long number = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return false;
  return number == compilerAbiVersion();
}

} // namespace zolv::compiler
