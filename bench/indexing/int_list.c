/* The yardstick of int_list.zv: the same loop over a heap array, 10^7 elements. */
#include <stdio.h>
#include <stdlib.h>

static long work(long *xs, int rounds) {
  long total = 0;
  for (int r = 0; r < rounds; ++r) {
    for (int i = 0; i < 1000; ++i) xs[i] = xs[i] + (i & 7);
    total += xs[r % 1000];
  }
  return total;
}

int main(void) {
  volatile int rounds = 10000;
  long *xs = calloc(1000, sizeof *xs);
  printf("%ld\n", work(xs, rounds));
  free(xs);
  return 0;
}
