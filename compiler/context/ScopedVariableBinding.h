// ScopedVariableBinding: binds a variable in one scope for the guard's
// lifetime (a comprehension variable, for instance) and restores exactly that
// scope's entries afterwards; outer scopes are never touched.
#pragma once

#include "compiler/context/TypeNameGrammar.h"

#include <memory>
#include <string>

namespace zolv::compiler {

class Context;

class ScopedVariableBinding {
public:
  ScopedVariableBinding(std::shared_ptr<Context> context, std::string name, const std::string &type);
  ScopedVariableBinding(const ScopedVariableBinding &) = delete;
  ScopedVariableBinding &operator=(const ScopedVariableBinding &) = delete;
  ~ScopedVariableBinding();

private:
  std::shared_ptr<Context> context_;
  std::string name_;
  std::string previousType_;
  FunctionTypeParts previousSignature_;
  bool hadType_ = false;
  bool hadSignature_ = false;
  bool active_ = false;
  bool notedLine_ = false;
};

} // namespace zolv::compiler
