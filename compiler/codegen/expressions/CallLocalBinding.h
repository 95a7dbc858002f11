// The variables a function can see, published to its run-time call frame
// for eval and compile, and the end of a loop variable's temporary binding.
#pragma once

#include <memory>
#include <string>

namespace zolv::compiler {

class Context;
class ILGenContext;
class ScopedVariableBinding;

// One "call void @Zolv_bindCallLocal_<K>(i8* name, i8* type, i32 readonly,
// <value>)" line per variable the context sees, with its current value: the
// module's globals in declaration order, then the locals from the outermost
// level inward, each in declaration order. The type is the declared one (the
// class being compiled for "this"), else the IR type's language name.
void emitBindCallLocal(ILGenContext &generation, const std::shared_ptr<Context> &context);

// A loop variable bound in the Context (and possibly entered in the
// ILGenContext) while a loop is generated. release() ends the binding once.
struct LoopVariableBinding {
  LoopVariableBinding();
  LoopVariableBinding(std::unique_ptr<ScopedVariableBinding> binding, std::string name, bool enteredInGeneration);
  LoopVariableBinding(LoopVariableBinding &&) noexcept;
  LoopVariableBinding &operator=(LoopVariableBinding &&) noexcept;
  ~LoopVariableBinding();

  // Restores the name's previous declaration in the Context; when the name
  // was entered in the current ILGenContext, forgets its known integer value
  // and resets its variable kind to 0.
  void release();

  std::unique_ptr<ScopedVariableBinding> binding;
  std::string name;
  bool enteredInGeneration = false;
};

} // namespace zolv::compiler
