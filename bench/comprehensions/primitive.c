/* The C twin of primitive.zv: the same arrays, filter, insertion sort and sum. */
#include <stdint.h>
#include <stdio.h>

static int64_t work(int64_t n) {
  int64_t total = 0;
  for (int64_t i = 0; i < n; ++i) {
    int32_t xs[8] = {(int32_t)(i % 7), 3, 9, 1, (int32_t)(i % 5), 8, 2, 6};
    int32_t ys[8];
    int64_t k = 0;
    for (int j = 0; j < 8; ++j)
      if (xs[j] > 2) ys[k++] = xs[j] * 3;
    for (int64_t a = 1; a < k; ++a) {
      int32_t key = ys[a];
      int64_t b = a - 1;
      while (b >= 0 && ys[b] > key) { ys[b + 1] = ys[b]; --b; }
      ys[b + 1] = key;
    }
    int64_t sum = 0;
    for (int64_t j = 0; j < k; ++j) sum += ys[j];
    /* The constants 3, 9, 8 and 6 pass the filter every round, so k is at least 4 and ys[0] is
       set. For i = 0, ys sorts to 9, 18, 24, 27 and adds 78 + 9 = 87. */
    total += sum + ys[0];
  }
  return total;
}

int main(void) {
  volatile int64_t n = 1000000;
  printf("%lld\n", (long long)work(n));
  return 0;
}
