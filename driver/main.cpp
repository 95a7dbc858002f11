#include "driver/Version.h"

#include <cstdio>

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  std::printf("zolvw %s\n", zolv::zolvVersion);
  return 0;
}
