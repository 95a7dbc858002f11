int x; // c
/* a
 b */

if (a == b) y();
