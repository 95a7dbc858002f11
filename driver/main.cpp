// zolvw: the process entry.
#include "driver/FatalHandlers.h"
#include "driver/MainRoutine.h"
#include "driver/ProductModeServices.h"

int main(int argc, char **argv) {
  // 1. The fatal handlers first; they stay for the life of the process.
  zolv::installFatalHandlers();
  zolv::ProductModeServices services;
  return zolv::runMain(argc, argv, services);
}
