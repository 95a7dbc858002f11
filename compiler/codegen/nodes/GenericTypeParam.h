// GenericTypeParam: one declared generic type parameter.
#pragma once

#include "compiler/base/Token.h"

#include <string>

namespace zolv::compiler {

struct GenericTypeParam {
  std::string name;
  std::string constraint;   // the type after "extends"; empty when none
  std::string defaultType;  // the type after "="; empty when none
  bool variadic = false;    // written with a leading "..."
  TokenPtr token;           // the name token
};

} // namespace zolv::compiler
