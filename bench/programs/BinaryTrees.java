// Binary trees in Java: the same algorithm as binary-trees.zv.
public final class BinaryTrees {
  static final class Node {
    final Node left, right;
    Node(Node left, Node right) { this.left = left; this.right = right; }
  }

  static Node bottomUp(int depth) {
    if (depth == 0) return new Node(null, null);
    return new Node(bottomUp(depth - 1), bottomUp(depth - 1));
  }

  static int check(Node node) {
    return node.left == null ? 1 : 1 + check(node.left) + check(node.right);
  }

  public static void main(String[] args) {
    int n = args.length > 0 ? Integer.parseInt(args[0]) : 18;
    int maxDepth = Math.max(6, n), stretch = maxDepth + 1;
    System.out.println("stretch tree of depth " + stretch + "\t check: " + check(bottomUp(stretch)));
    Node longLived = bottomUp(maxDepth);
    for (int depth = 4; depth <= maxDepth; depth += 2) {
      int iterations = 1 << (maxDepth - depth + 4), total = 0;
      for (int i = 1; i <= iterations; i++) total += check(bottomUp(depth));
      System.out.println(iterations + "\t trees of depth " + depth + "\t check: " + total);
    }
    System.out.println("long lived tree of depth " + maxDepth + "\t check: " + check(longLived));
  }
}
