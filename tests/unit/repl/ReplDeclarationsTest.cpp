// The line scanner that finds the types a chunk declares.
#include "repl/ReplDeclarations.h"

#include <gtest/gtest.h>

namespace zolv::compiler {
namespace {

TEST(ScanReplDeclarationsTest, TheTypeAnUnindentedLineDeclares) {
  struct Case {
    std::string line, expected;
  };
  const Case cases[] = {
      {"class Point:", "Point"},
      {"class Point", "Point"},
      {"interface Shape:", "Shape"},
      {"enum Colour:", "Colour"},
      {"annotation Marker:", "Marker"},
      {"public final class Box<T>:", "Box"},
      {"abstract class private Hidden:", "Hidden"},         // modifiers after the kind word too
      {"class Pair<A, B>:", "Pair"},
      {"class Node :", "Node"},                              // white space before the colon
      {"class Tail:Base", "Tail"},
      {"readonly writeonly protected class\tTabbed:", "Tabbed"},
      {"\tclass Indented:", ""},
      {" class Indented:", ""},
      {"# class Comment:", ""},
      {"x = class", ""},                                     // not a kind word first
      {"def class():", ""},
      {"class", ""},                                         // nothing after the kind word
      {"public final", ""},
      {"", ""},
      {"classy Thing:", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(scanReplDeclarations(c.line), c.expected) << c.line;
}

} // namespace
} // namespace zolv::compiler
