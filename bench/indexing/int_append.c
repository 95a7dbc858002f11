/* The yardstick of int_append.zv: a growable int32 array, the same appends and sum. */
#include <stdio.h>
#include <stdlib.h>
#include <stdint.h>
int main(void) {
  volatile long n = 10000000;
  int32_t *data = NULL; long count = 0, capacity = 0;
  for (long i = 0; i < n; ++i) {
    if (count == capacity) { capacity = capacity ? capacity * 2 : 32; data = realloc(data, capacity * sizeof *data); }
    data[count++] = (int32_t)(i & 65535);
  }
  long sum = 0; for (long i = 0; i < count; ++i) sum += data[i];
  printf("%ld\n", sum); free(data); return 0;
}
