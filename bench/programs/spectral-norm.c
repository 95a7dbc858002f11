/* The spectral norm in C: the same algorithm and operation order as spectral-norm.zv. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

/* The product of two neighbouring integers is even, so the integer division is exact: evalA(1, 2)
   is 1 / (3 * 4 / 2 + 1 + 1) = 1 / 8. */
static double evalA(long i, long j) { return 1.0 / ((i + j) * (i + j + 1) / 2 + i + 1); }

static void multiplyAv(int n, const double *v, double *av) {
  for (int i = 0; i < n; i++) {
    double sum = 0.0;
    for (int j = 0; j < n; j++) sum += evalA(i, j) * v[j];
    av[i] = sum;
  }
}

static void multiplyAtv(int n, const double *v, double *atv) {
  for (int i = 0; i < n; i++) {
    double sum = 0.0;
    for (int j = 0; j < n; j++) sum += evalA(j, i) * v[j];
    atv[i] = sum;
  }
}

/* tmp must be a separate array, because each product reads its whole input for every output
   element. */
static void multiplyAtAv(int n, const double *v, double *out, double *tmp) {
  multiplyAv(n, v, tmp);
  multiplyAtv(n, tmp, out);
}

int main(int argc, char **argv) {
  int n = argc > 1 ? atoi(argv[1]) : 3000;
  double *u = calloc(n, sizeof(double)), *v = calloc(n, sizeof(double)), *tmp = calloc(n, sizeof(double));
  for (int i = 0; i < n; i++) u[i] = 1.0;
  for (int i = 1; i <= 10; i++) {
    multiplyAtAv(n, u, v, tmp);
    multiplyAtAv(n, v, u, tmp);
  }
  double vBv = 0, vv = 0;
  for (int i = 0; i < n; i++) {
    /* The last round left u as the matrix product applied to v, so vBv / vv estimates its largest
       eigenvalue. */
    vBv += u[i] * v[i];
    vv += v[i] * v[i];
  }
  printf("%.9f\n", sqrt(vBv / vv));
  return 0;
}
