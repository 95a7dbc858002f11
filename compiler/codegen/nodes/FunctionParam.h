// FunctionParam: one declared parameter, as the parameter-list reader makes
// it and every later stage reads it.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AnnotationNode;

struct FunctionParam {
  static constexpr std::uint8_t ByValue = 0;
  static constexpr std::uint8_t Out = 1;

  std::string name;
  std::string type;      // resolved declared type; empty when untyped
  std::string typeText;  // declared type as written, normalised
  bool positionalVariadic = false;
  bool namedVariadic = false;
  bool readonly = false;
  bool notnull = false;
  std::uint8_t passingMode = ByValue;
  TokenPtr token;  // the name token
  std::vector<TokenPtr> defaultValueTokens;  // empty: no default
  std::vector<std::shared_ptr<AnnotationNode>> annotations;
};

} // namespace zolv::compiler
