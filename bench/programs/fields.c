/* The field-heavy loop in C: the same algorithm and operation order as fields.zv, one malloc per object. */
#include <stdio.h>
#include <stdlib.h>

/* Moves separately allocated particles through a unit square for a number of rounds, then prints
   the wall hits and the sum of the coordinates, which depend on every step. */
typedef struct { double x, y, vx, vy; int hits; } Particle;

static void moveAll(int n, Particle **ps, double dt) {
  for (int i = 0; i < n; i++) {
    Particle *p = ps[i];
    p->x += p->vx * dt;
    p->y += p->vy * dt;
    /* Only the velocity turns; the position is not clamped, so the next step leads back inward. */
    if (p->x < 0.0 || p->x > 1.0) {
      p->vx = -p->vx;
      p->hits += 1;
    }
    if (p->y < 0.0 || p->y > 1.0) {
      p->vy = -p->vy;
      p->hits += 1;
    }
  }
}

int main(int argc, char **argv) {
  int n = argc > 1 ? atoi(argv[1]) : 1000000, rounds = argc > 2 ? atoi(argv[2]) : 100;
  Particle **ps = malloc(sizeof(Particle *) * n);
  int seed = 12345;
  for (int i = 0; i < n; i++) {
    /* The remainder keeps seed below 65536, so the product stays under 73 million and fits an int. */
    seed = (seed * 1103 + 12345) % 65536;
    double a = seed / 65536.0;
    seed = (seed * 1103 + 12345) % 65536;
    double b = seed / 65536.0;
    Particle *p = malloc(sizeof(Particle));
    p->x = a; p->y = b; p->vx = a - 0.5; p->vy = b - 0.5; p->hits = 0;
    ps[i] = p;
  }
  for (int r = 1; r <= rounds; r++) moveAll(n, ps, 0.01);
  int hits = 0;
  double sx = 0.0;
  for (int i = 0; i < n; i++) {
    hits += ps[i]->hits;
    sx += ps[i]->x + ps[i]->y;
  }
  printf("%d %.6f\n", hits, sx);
  return 0;
}
