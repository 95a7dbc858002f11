/* The C yardstick: 10^7 calls through function-pointer structs alternating
   between two, and 10^7 direct calls of a non-inlined function. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
struct op { int64_t (*apply)(const struct op *, int64_t); };
__attribute__((noinline)) static int64_t add_one(const struct op *self, int64_t x) { (void)self; return x + 1; }
__attribute__((noinline)) static int64_t add_two(const struct op *self, int64_t x) { (void)self; return x + 2; }
int main(int argc, char **argv) {
  static const struct op one = {add_one}, two = {add_two};
  const struct op *volatile ops[2] = {&one, &two};
  int64_t total = 0;
  if (argc > 1 && strcmp(argv[1], "final") == 0) {
    for (int64_t i = 0; i < 10000000; ++i) total = add_one(&one, total);
  } else {
    for (int64_t i = 0; i < 10000000; ++i) total = ops[i % 2]->apply(ops[i % 2], total);
  }
  printf("%lld\n", (long long)total);
  return 0;
}
