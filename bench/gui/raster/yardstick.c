/* The yardstick of the rasteriser benchmark: plain C that samples every
   pixel of each shape's box at 16 points with the coverage tests of the
   rasteriser, then blends with straight alpha as it does. */
#include "RasterShapes.h"

#include <math.h>
#include <stdlib.h>

/* Coverage is the share of 16 sample points, a 4 x 4 grid at the middle of each quarter of a
   pixel. benchYardstickDraw walks each shape's clipped box, asks one of the inside tests below
   about these points, and hands the colour and coverage to blend. The offsets lie symmetrically
   about 0.5, so no side of a pixel is favoured. */
static const double kOffsets[4] = {0.125, 0.375, 0.625, 0.875};

static double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

/* The corner radius is capped at half the shorter side: w 40, h 10 and radius 8 give r = 5. A
   sample in either middle band is inside at once; one left over lies in a corner square and is
   measured against that corner's circle. The half-open box test keeps rectangles that share an
   edge from both claiming a sample. */
static int inRoundRect(double sx, double sy, int x, int y, int w, int h, int radius) {
  int shortSide = w < h ? w : h;
  int r = radius < shortSide / 2 ? radius : shortSide / 2;
  if (r < 0) r = 0;
  if (!(x <= sx && sx < x + w && y <= sy && sy < y + h)) return 0;
  if (x + r <= sx && sx < x + w - r) return 1;
  if (y + r <= sy && sy < y + h - r) return 1;
  double cx = sx < x + r ? x + r : x + w - r;
  double cy = sy < y + r ? y + r : y + h - r;
  return (sx - cx) * (sx - cx) + (sy - cy) * (sy - cy) <= (double)r * r;
}

static int inOval(double px, double py, int x, int y, int w, int h) {
  double rx = w / 2.0, ry = h / 2.0;
  double dx = (px - (x + rx)) / rx, dy = (py - (y + ry)) / ry;
  return dx * dx + dy * dy <= 1.0;
}

/* Projects the point onto the segment and clamps the position to its ends, which gives thick lines
   round caps. A segment of no length would divide by zero, so it is measured as a single point and
   draws a dot. */
static double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double len2 = dx * dx + dy * dy;
  if (len2 <= 0) return sqrt((px - ax) * (px - ax) + (py - ay) * (py - ay));
  double t = clampd(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0);
  double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return sqrt(ex * ex + ey * ey);
}

/* Adding 0.5 before trunc rounds to nearest: d 255, s 0 and a 0.5 give 127.5 + 0.5, so 128. */
static unsigned char mix(unsigned char d, int s, double a) {
  return (unsigned char)clampd(trunc(d * (1 - a) + s * a + 0.5), 0, 255);
}

static void blend(unsigned char *p, const struct BenchColor *c, double a) {
  if (a >= 0.999) {
    p[0] = (unsigned char)c->blue;
    p[1] = (unsigned char)c->green;
    p[2] = (unsigned char)c->red;
  } else {
    p[0] = mix(p[0], c->blue, a);
    p[1] = mix(p[1], c->green, a);
    p[2] = mix(p[2], c->red, a);
  }
  /* A touched pixel ends up opaque, even where the shape covers only part of it. */
  p[3] = 255;
}

void benchYardstickDraw(unsigned char *pixels, int width, int height, const struct BenchShape *shapes, int count) {
  /* One ramp serves all gradients: each gradient shape refills the 1024 entries before its pixels
     read them. */
  struct BenchColor *ramp = malloc(sizeof(struct BenchColor) * 1024);
  for (int n = 0; n < count; ++n) {
    const struct BenchShape *s = &shapes[n];
    /* The bounds are inclusive: x 10 and w 5 cover columns 10 to 14. A width of 0 puts right
       before left, so the loops below do nothing. */
    int left = s->x, top = s->y, right = s->x + s->w - 1, bottom = s->y + s->h - 1;
    double scaleX = 0, scaleY = 0, base = 0;
    /* For a line, w and h hold the end point, so the box spans both ends in either direction plus
       a margin. From x 20 to 10 with width 3 it runs from 6 to 24. */
    if (s->kind == BENCH_LINE) {
      int lw = s->lineWidth < 1 ? 1 : s->lineWidth;
      left = (s->x < s->w ? s->x : s->w) - lw - 1;
      right = (s->x > s->w ? s->x : s->w) + lw + 1;
      top = (s->y < s->h ? s->y : s->h) - lw - 1;
      bottom = (s->y > s->h ? s->y : s->h) + lw + 1;
    }
    if (s->kind == BENCH_GRADIENT_RECT) {
      double dx = s->w, dy = s->h, len2 = dx * dx + dy * dy;
      scaleX = dx / len2;
      scaleY = dy / len2;
      /* The 0.5 terms measure the gradient at pixel centres. A 100 x 100 box at (0, 0) gives base
         0.005, so t runs from 0.005 at the first pixel to 0.995 at the last along the diagonal. */
      base = ((0.5 - s->x) * dx + (0.5 - s->y) * dy) / len2;
      for (int i = 0; i < 1024; ++i) {
        double l = i / 1023.0;
        ramp[i].red = (int)clampd(trunc(s->color.red * (1 - l) + s->secondColor.red * l + 0.5), 0, 255);
        ramp[i].green = (int)clampd(trunc(s->color.green * (1 - l) + s->secondColor.green * l + 0.5), 0, 255);
        ramp[i].blue = (int)clampd(trunc(s->color.blue * (1 - l) + s->secondColor.blue * l + 0.5), 0, 255);
        ramp[i].alpha = clampd(s->color.alpha * (1 - l) + s->secondColor.alpha * l, 0, 1);
      }
    }
    /* Clipping moves only the loop bounds; the tests and the gradient still use the shape's own
       coordinates, so a shape partly off the image keeps its form. */
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > width - 1) right = width - 1;
    if (bottom > height - 1) bottom = height - 1;
    for (int Y = top; Y <= bottom; ++Y) {
      for (int X = left; X <= right; ++X) {
        int hits = 0;
        for (int i = 0; i < 4; ++i) {
          for (int j = 0; j < 4; ++j) {
            double sx = X + kOffsets[j], sy = Y + kOffsets[i];
            int hit = 0;
            switch (s->kind) {
            case BENCH_ROUND_RECT: hit = inRoundRect(sx, sy, s->x, s->y, s->w, s->h, s->radius); break;
            case BENCH_OVAL: hit = inOval(sx, sy, s->x, s->y, s->w, s->h); break;
            case BENCH_LINE: {
              double half = (s->lineWidth < 1 ? 1 : s->lineWidth) / 2.0;
              hit = segmentDistance(sx, sy, s->x, s->y, s->w, s->h) <= half;
              break;
            }
            default: hit = s->radius > 0 ? inRoundRect(sx, sy, s->x, s->y, s->w, s->h, s->radius)
                                         : (s->x <= sx && sx < s->x + s->w && s->y <= sy && sy < s->y + s->h);
            }
            hits += hit;
          }
        }
        if (hits == 0) continue;
        const struct BenchColor *color = &s->color;
        if (s->kind == BENCH_GRADIENT_RECT) {
          double t = clampd(scaleX * X + scaleY * Y + base, 0, 1);
          color = &ramp[(int)(1023 * t + 0.5)];
        }
        /* Calling blend with no alpha would leave the colour alone but still set the pixel's alpha
           byte to 255. */
        if (color->alpha <= 0) continue;
        /* Coverage scales the colour's alpha: 8 hits of 16 at alpha 0.5 blend with 0.25. The
           size_t cast keeps the pixel index from overflowing int. */
        blend(pixels + ((size_t)Y * width + X) * 4, color, color->alpha * (hits / 16.0));
      }
    }
  }
  free(ramp);
}
