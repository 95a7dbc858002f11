/* The kernels of this folder in C: `kernels NAME SIZE` prints what NAME.zv
   prints for that size. The size comes from the command line, so nothing
   folds the work away (the Zolv programs read theirs from a list). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static int int_div(int n) {
  int s = 1;
  for (int i = 1; i <= n; i++)
    s = (s * 31 + i / 7 + i % 13) % 1000003;
  return s;
}

static long long long_div(long long n) {
  long long s = 1;
  for (long long i = 1; i <= n; i++)
    s = (s * 131 + i / 7 + i % 13) % 1000000007;
  return s;
}

static int double_cmp(int n) {
  double x = 0.5;
  int high = 0, low = 0;
  for (int i = 0; i < n; i++) {
    x = 3.99 * x * (1.0 - x);
    if (x > 0.75)
      high++;
    else if (x < 0.25)
      low++;
  }
  return high * 3 + low;
}

static int grid(int r) {
  int count = 0;
  for (int x = -r; x <= r; x++)
    for (int y = -r; y <= r; y++)
      if (x * x + y * y <= r * r)
        count++;
  return count;
}

static long long skip(int n) {
  long long s = 0;
  int i = 0;
  for (;;) {
    i++;
    if (i > n)
      break;
    if (i % 3 == 0)
      continue;
    if ((i & 7) == 5)
      continue;
    s += i;
  }
  return s;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: kernels NAME SIZE\n");
    return 2;
  }
  const char *name = argv[1];
  long long size = atoll(argv[2]);
  if (!strcmp(name, "fib")) printf("%d\n", fib((int)size));
  else if (!strcmp(name, "int_div")) printf("%d\n", int_div((int)size));
  else if (!strcmp(name, "long_div")) printf("%lld\n", long_div(size));
  else if (!strcmp(name, "double_cmp")) printf("%d\n", double_cmp((int)size));
  else if (!strcmp(name, "grid")) printf("%d\n", grid((int)size));
  else if (!strcmp(name, "skip")) printf("%lld\n", skip((int)size));
  else {
    fprintf(stderr, "kernels: no kernel %s\n", name);
    return 2;
  }
  return 0;
}
