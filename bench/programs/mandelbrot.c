/* The Mandelbrot set in C: the same algorithm and operation order as mandelbrot.zv. */
#include <stdio.h>
#include <stdlib.h>

/* The inner loop carries zr and zi with their squares in tr and ti. zi must be updated before zr,
   as it needs the old zr. */
static long row(long y, long n) {
  double ci = 2.0 * y / n - 1.0;
  long h = 0, bits = 0, count = 0;
  for (long x = 0; x < n; x++) {
    double cr = 2.0 * x / n - 1.5, zr = 0, zi = 0, tr = 0, ti = 0;
    long i = 0;
    while (i < 50 && tr + ti <= 4.0) {
      zi = 2.0 * zr * zi + ci;
      zr = tr - ti + cr;
      tr = zr * zr;
      ti = zi * zi;
      i++;
    }
    bits = bits * 2;
    if (tr + ti <= 4.0) bits += 1;
    count++;
    if (count == 8) {
      h = (h * 31 + bits) % 1000003;
      bits = 0;
      count = 0;
    }
  }
  if (count > 0) {
    /* Left-aligns the last partial byte: for n = 12 the 4 leftover pixels are multiplied by 1 <<
       4, so the missing ones count as zeros. */
    bits = bits * (1L << (8 - count));
    h = (h * 31 + bits) % 1000003;
  }
  return h;
}

int main(int argc, char **argv) {
  long n = argc > 1 ? atol(argv[1]) : 3000, h = 0;
  for (long y = 0; y < n; y++) h = (h * 131 + row(y, n)) % 1000003;
  printf("%ld %ld\n", n, h);
  return 0;
}
