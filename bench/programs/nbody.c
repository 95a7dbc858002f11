/* The n-body simulation in C: the same algorithm and operation order as nbody.zv. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#define PI 3.141592653589793
/* In units of solar masses, years and the Earth-Sun distance the gravitational constant comes to 4
   * PI * PI. Folding it into the masses lets the formulas below leave it out. */
#define SOLAR_MASS (4.0 * PI * PI)
#define DAYS_PER_YEAR 365.24

typedef struct { double x, y, z, vx, vy, vz, mass; } Planet;

static void advance(int n, Planet *bodies, double dt) {
  for (int i = 0; i < n; i++) {
    Planet *b = &bodies[i];
    /* Starting at i + 1 visits each pair once and never pairs a body with itself, which would
       divide by zero. */
    for (int j = i + 1; j < n; j++) {
      Planet *b2 = &bodies[j];
      double dx = b->x - b2->x, dy = b->y - b2->y, dz = b->z - b2->z;
      double d2 = dx * dx + dy * dy + dz * dz;
      /* dx, dy and dz are not normalised, so the divisor is the distance cubed: d2 times its root. */
      double mag = dt / (d2 * sqrt(d2));
      double bm = b->mass * mag, b2m = b2->mass * mag;
      b->vx -= dx * b2m;
      b->vy -= dy * b2m;
      b->vz -= dz * b2m;
      b2->vx += dx * bm;
      b2->vy += dy * bm;
      b2->vz += dz * bm;
    }
  }
  /* Positions move only after all pairs are done, so every force in a step is worked out from the
     same positions. */
  for (int i = 0; i < n; i++) {
    Planet *b = &bodies[i];
    b->x += dt * b->vx;
    b->y += dt * b->vy;
    b->z += dt * b->vz;
  }
}

/* Kinetic energy of each body minus the potential energy of each pair, counted once. */
static double energy(int n, Planet *bodies) {
  double e = 0.0;
  for (int i = 0; i < n; i++) {
    Planet *b = &bodies[i];
    e += 0.5 * b->mass * (b->vx * b->vx + b->vy * b->vy + b->vz * b->vz);
    for (int j = i + 1; j < n; j++) {
      Planet *b2 = &bodies[j];
      double dx = b->x - b2->x, dy = b->y - b2->y, dz = b->z - b2->z;
      e -= (b->mass * b2->mass) / sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  return e;
}

static Planet planet(double x, double y, double z, double vx, double vy, double vz, double mass) {
  Planet p = {x, y, z, vx * DAYS_PER_YEAR, vy * DAYS_PER_YEAR, vz * DAYS_PER_YEAR, mass * SOLAR_MASS};
  return p;
}

int main(int argc, char **argv) {
  int steps = argc > 1 ? atoi(argv[1]) : 5000000;
  Planet bodies[5] = {
      planet(0, 0, 0, 0, 0, 0, 1),
      planet(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01, 1.66007664274403694e-03,
             7.69901118419740425e-03, -6.90460016972063023e-05, 9.54791938424326609e-04),
      planet(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01, -2.76742510726862411e-03,
             4.99852801234917238e-03, 2.30417297573763929e-05, 2.85885980666130812e-04),
      planet(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01, 2.96460137564761618e-03,
             2.37847173959480950e-03, -2.96589568540237556e-05, 4.36624404335156298e-05),
      planet(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01, 2.68067772490389322e-03,
             1.62824170038242295e-03, -9.51592254519715870e-05, 5.15138902046611451e-05)};
  double px = 0, py = 0, pz = 0;
  /* Sums the momentum of the whole system. Body 0 adds nothing, as it starts at rest. */
  for (int i = 0; i < 5; i++) {
    px += bodies[i].vx * bodies[i].mass;
    py += bodies[i].vy * bodies[i].mass;
    pz += bodies[i].vz * bodies[i].mass;
  }
  /* Body 0 was built with mass 1, which is SOLAR_MASS here, so this velocity gives it exactly the
     opposite momentum and the total becomes zero up to rounding. */
  bodies[0].vx = -px / SOLAR_MASS;
  bodies[0].vy = -py / SOLAR_MASS;
  bodies[0].vz = -pz / SOLAR_MASS;
  /* Printed before and after the steps, so the two lines show how far the integration drifts. */
  printf("%.9f\n", energy(5, bodies));
  for (int s = 1; s <= steps; s++) advance(5, bodies, 0.01);
  printf("%.9f\n", energy(5, bodies));
  return 0;
}
