/* Binary trees in C: the same algorithm as binary-trees.zv, each node from malloc, each tree freed when checked. */
#include <stdio.h>
#include <stdlib.h>

/* Builds, counts and frees many full binary trees, and prints the node count of each batch. One
   tree is kept alive while the batches come and go. A node has either both children or none, so
   check and release need to test only left. */
typedef struct Node { struct Node *left, *right; } Node;

static Node *node(Node *left, Node *right) {
  Node *n = malloc(sizeof(Node));
  n->left = left;
  n->right = right;
  return n;
}

static Node *bottomUp(int depth) {
  if (depth == 0) return node(NULL, NULL);
  Node *left = bottomUp(depth - 1);
  return node(left, bottomUp(depth - 1));
}

static int check(Node *n) { return n->left == NULL ? 1 : 1 + check(n->left) + check(n->right); }

static void release(Node *n) {
  if (n->left) {
    release(n->left);
    release(n->right);
  }
  free(n);
}

int main(int argc, char **argv) {
  int n = argc > 1 ? atoi(argv[1]) : 18;
  int maxDepth = n < 6 ? 6 : n, stretch = maxDepth + 1;
  Node *t = bottomUp(stretch);
  printf("stretch tree of depth %d\t check: %d\n", stretch, check(t));
  release(t);
  Node *longLived = bottomUp(maxDepth);
  for (int depth = 4; depth <= maxDepth; depth += 2) {
    /* Fewer trees as they get deeper keeps the batches about equal: with maxDepth 18, depth 4
       makes 262144 trees of 31 nodes and depth 18 makes 16 of 524287. */
    int iterations = 1 << (maxDepth - depth + 4), total = 0;
    for (int i = 1; i <= iterations; i++) {
      Node *tree = bottomUp(depth);
      total += check(tree);
      release(tree);
    }
    printf("%d\t trees of depth %d\t check: %d\n", iterations, depth, total);
  }
  printf("long lived tree of depth %d\t check: %d\n", maxDepth, check(longLived));
  return 0;
}
