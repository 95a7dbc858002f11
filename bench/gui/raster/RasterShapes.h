/* The shapes of the rasteriser benchmark, shared by the C yardstick. */
#ifndef ZOLV_BENCH_RASTER_SHAPES_H
#define ZOLV_BENCH_RASTER_SHAPES_H

#ifdef __cplusplus
extern "C" {
#endif

enum BenchShapeKind { BENCH_ROUND_RECT = 0, BENCH_OVAL = 1, BENCH_LINE = 2, BENCH_GRADIENT_RECT = 3 };

struct BenchColor {
  int red, green, blue;
  double alpha;
};

struct BenchShape {
  int kind;
  int x, y, w, h;       /* a line: from (x, y) to (w, h) */
  int radius;           /* rounded rectangles; a gradient rectangle with a radius is rounded */
  int lineWidth;        /* lines */
  struct BenchColor color;       /* solid shapes, the first stop of a gradient */
  struct BenchColor secondColor; /* the last stop of a gradient, from (x, y) to (x + w, y + h) */
};

/* Draws the shapes into top-down blue, green, red, alpha pixels by sampling
   every pixel of each shape's box at its 16 points. */
void benchYardstickDraw(unsigned char *pixels, int width, int height, const struct BenchShape *shapes, int count);

#ifdef __cplusplus
}
#endif

#endif
