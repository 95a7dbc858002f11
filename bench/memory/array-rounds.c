/* What array-rounds.zv does, in C: each round allocates its two results,
   makes one pass for each and frees those of the round before. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
  const long n = 10000000;
  double *a = malloc(n * sizeof *a), *b = malloc(n * sizeof *b);
  for (long k = 0; k < n; ++k) {
    a[k] = 1.5;
    b[k] = 2.25;
  }
  double s = 0.0, *c = NULL, *d = NULL;
  for (int i = 0; i < 10; ++i) {
    double *nc = malloc(n * sizeof *nc);
    for (long k = 0; k < n; ++k) nc[k] = a[k] + b[k];
    free(c);
    c = nc;
    double *nd = malloc(n * sizeof *nd);
    for (long k = 0; k < n; ++k) nd[k] = sqrt(a[k]);
    free(d);
    d = nd;
    s = s + c[n - 1] + d[0];
  }
  printf("%g\n", s);
  free(a);
  free(b);
  free(c);
  free(d);
  return 0;
}
