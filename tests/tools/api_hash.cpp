// zolv-api-hash FILE...: the declaration fingerprint of each file, one line
// each (an empty line for a file that cannot be read).
#include <cstdio>
#include <string>

#include "compiler/sources/DeclarationFingerprint.h"

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string hash = zolv::compiler::computeSourceApiHash(argv[i]);
    std::printf("%s\n", hash.c_str());
  }
  return 0;
}
