/* elementwise ROUNDS: what elementwise.zv does, in C: each round allocates
   each result and makes one pass. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  const long n = 10000000;
  const long rounds = argc > 1 ? atol(argv[1]) : 1;
  double *a = malloc(n * sizeof *a);
  double *b = malloc(n * sizeof *b);
  for (long k = 0; k < n; ++k) {
    a[k] = 1.5;
    b[k] = 2.25;
  }
  double s = 0.0;
  for (long i = 0; i < rounds; ++i) {
    double *c = malloc(n * sizeof *c);
    for (long k = 0; k < n; ++k) c[k] = a[k] + b[k];
    double *d = malloc(n * sizeof *d);
    for (long k = 0; k < n; ++k) d[k] = sqrt(a[k]);
    s = s + c[n - 1] + d[n - 1];
    free(c);
    free(d);
  }
  printf("%g\n", s);
  free(a);
  free(b);
  return 0;
}
