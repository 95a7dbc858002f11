// ILValue: what lowering an expression yields, the IR type text and the IR
// value text, in that order.
#pragma once

#include <string>

namespace zolv::compiler {

struct ILValue {
  std::string type;   // "i1", "i64", "double", "i8*", "void", ...
  std::string value;  // a temporary ("%t" + number), a constant or a global name
};

inline ILValue makeILValue(std::string type, std::string value) {
  return ILValue{std::move(type), std::move(value)};
}

} // namespace zolv::compiler
