// Small objects in a list in Java: the same as object-list.zv.
import java.util.ArrayList;

public final class ObjectList {
  static final class Pair {
    final long a, b;
    Pair(long a, long b) { this.a = a; this.b = b; }
  }

  public static void main(String[] args) {
    int n = args.length > 0 ? Integer.parseInt(args[0]) : 1000000;
    ArrayList<Pair> items = new ArrayList<>();
    for (long i = 1; i <= n; ++i) items.add(new Pair(i % 1000, i));
    long total = 0;
    for (Pair p : items) total += p.a;
    System.out.println(items.size() + " " + total);
  }
}
