// The one form in which compile-time messages name a type: as the program
// writes it. A generated instance is shown as its class with its arguments
// ("Pair<Int, String>"), a class of a script without the file key that makes
// its registered name unique ("Shape", not "app$Shape"), an array instance
// as its element followed by "[]" ("Shape[]", not "zolv.collections.Array<Shape>"),
// function types and arrays part by part. Registered names themselves stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace zolv::compiler {

std::string shownTypeName(const std::string &type);

// One name without arguments: every file key ("stem$") dropped, the package
// and enclosing types kept ("pkg.stem$Outer.Inner" -> "pkg.Outer.Inner").
std::string withoutFileKeys(std::string_view name);

} // namespace zolv::compiler
