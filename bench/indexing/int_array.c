/* Read-modify-write of an int array, 10^9 elements: the yardstick of int_array.zv. */
#include <stdio.h>

static long work(int rounds) {
  static int a[1000];
  long total = 0;
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < 1000; ++i) a[i] = a[i] + (i & 7);
    total += a[r % 1000];
  }
  return total;
}

int main(void) {
  volatile int rounds = 1000000;
  printf("%ld\n", work(rounds));
  return 0;
}
