/* The C yardstick: counting to 10^8 ("count"), and 10^6 calls of the C
   library's sqrt on values the compiler cannot fold ("sqrt"); a second
   argument "once" runs one round (the process without its loop). */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
int main(int argc, char **argv) {
  const int once = argc > 2 && strcmp(argv[2], "once") == 0;
  if (argc > 1 && strcmp(argv[1], "sqrt") == 0) {
    volatile double start = 0.0;
    volatile int64_t rounds = once ? 1 : 1000000;
    double total = 0.0, x = start;
    for (int64_t i = 0; i < rounds; ++i) {
      total += sqrt(x);
      x += 1.0;
    }
    printf("%s\n", total > 666666000.0 ? "true" : "false");
    return 0;
  }
  volatile int64_t limit = once ? 1 : 100000000;
  int64_t i = 0;
  while (i < limit) i++;
  printf("%lld\n", (long long)i);
  return 0;
}
