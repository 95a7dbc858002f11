/* Fannkuch-redux in C: the same algorithm and operation order as fannkuch-redux.zv. */
#include <stdio.h>
#include <stdlib.h>

/* Steps through the permutations of 0 to n - 1 in perm1 and flips a copy of each until 0 leads,
   then prints the alternating sum of the flip counts and the largest one. */
int main(int argc, char **argv) {
  int n = argc > 1 ? atoi(argv[1]) : 10;
  int *perm = calloc(n, sizeof(int)), *perm1 = calloc(n, sizeof(int)), *count = calloc(n, sizeof(int));
  for (int i = 0; i < n; i++) perm1[i] = i;
  int maxFlips = 0, checksum = 0, permCount = 0, r = n;
  for (;;) {
    /* Restarts the rotation counters of the prefixes shorter than the one just rotated. */
    while (r != 1) {
      count[r - 1] = r;
      r--;
    }
    for (int i = 0; i < n; i++) perm[i] = perm1[i];
    int flips = 0, k = perm[0];
    while (k != 0) {
      int i = 0, j = k;
      while (i < j) {
        int t = perm[i];
        perm[i] = perm[j];
        perm[j] = t;
        i++;
        j--;
      }
      flips++;
      k = perm[0];
    }
    if (flips > maxFlips) maxFlips = flips;
    checksum += permCount % 2 == 0 ? flips : -flips;
    for (;;) {
      if (r == n) {
        printf("%d\nPfannkuchen(%d) = %d\n", checksum, n, maxFlips);
        return 0;
      }
      int perm0 = perm1[0];
      /* Rotates the first r + 1 entries left by one: with r = 2, 0 1 2 becomes 1 2 0. */
      for (int i = 0; i < r; i++) perm1[i] = perm1[i + 1];
      perm1[r] = perm0;
      count[r]--;
      if (count[r] > 0) break;
      r++;
    }
    permCount++;
  }
}
