/* The C twin of range.zv: the same recurrence, wrapping at 64 bits. */
#include <stdint.h>
#include <stdio.h>

static int64_t mix(int64_t n) {
  uint64_t s = 0;
  for (int64_t i = 1; i <= n; ++i) s = s * 31u + (uint64_t)i;
  return (int64_t)s;
}

int main(void) {
  volatile int64_t n = 100000000;
  printf("%lld\n", (long long)mix(n));
  return 0;
}
