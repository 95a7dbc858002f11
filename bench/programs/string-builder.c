/* StringBuilder in C: 10^6 appends of a short piece to a buffer that doubles, then the text's length. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct Builder { char *bytes; size_t length, capacity; } Builder;

static void append(Builder *b, const char *piece) {
  size_t n = strlen(piece);
  if (b->length + n + 1 > b->capacity) {
    while (b->length + n + 1 > b->capacity) b->capacity = b->capacity ? 2 * b->capacity : 16;
    b->bytes = realloc(b->bytes, b->capacity);
  }
  memcpy(b->bytes + b->length, piece, n + 1);
  b->length += n;
}

int main(int argc, char **argv) {
  long n = argc > 1 ? atol(argv[1]) : 1000000;
  Builder b = {0, 0, 0};
  for (long i = 0; i < n; ++i) append(&b, "ab");
  char *text = strdup(b.bytes == NULL ? "" : b.bytes);
  printf("%zu\n", strlen(text));
  free(text);
  free(b.bytes);
  return 0;
}
