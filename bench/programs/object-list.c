/* Small objects in a list in C: the same as object-list.zv, each object from malloc, the list an array of pointers that doubles. */
#include <stdio.h>
#include <stdlib.h>

typedef struct Pair { long a, b; } Pair;

int main(int argc, char **argv) {
  long n = argc > 1 ? atol(argv[1]) : 1000000;
  long count = 0, capacity = 10;
  Pair **items = malloc(capacity * sizeof(Pair *));
  for (long i = 1; i <= n; ++i) {
    Pair *p = malloc(sizeof(Pair));
    p->a = i % 1000;
    p->b = i;
    if (count == capacity) {
      capacity *= 2;
      items = realloc(items, capacity * sizeof(Pair *));
    }
    items[count++] = p;
  }
  long total = 0;
  for (long i = 0; i < count; ++i) total += items[i]->a;
  printf("%ld %ld\n", count, total);
  return 0;
}
