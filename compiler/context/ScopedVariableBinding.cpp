#include "compiler/context/ScopedVariableBinding.h"

#include "compiler/context/Context.h"
#include "compiler/context/ThreadTypeQueryCaches.h"

#include <cstdint>
#include <limits>

namespace zolv::compiler {

ScopedVariableBinding::ScopedVariableBinding(std::shared_ptr<Context> context, std::string name,
                                             const std::string &type)
    : context_(std::move(context)), name_(std::move(name)) {
  if (!context_ || name_.empty()) return;
  // Only this scope's own entries are remembered.
  hadType_ = context_->isDeclaredInThisScope(name_);
  if (hadType_) previousType_ = context_->variableTypeTable_.at(name_);
  auto signature = context_->variableSignatureTable_.find(name_);
  hadSignature_ = signature != context_->variableSignatureTable_.end();
  if (hadSignature_) previousSignature_ = signature->second;
  context_->declareVariable(name_, type, false);
  // A binding made while code is generated (a comprehension's variable at
  // the top level) is no module variable: a generic function's copy parsed
  // meanwhile must not take it for one, wherever the function is declared.
  if (!hadType_ && context_->isFileScope()) {
    context_->variableLineTable_.insert_or_assign(name_, std::numeric_limits<std::int32_t>::max());
    notedLine_ = true;
  }
  active_ = true;
}

ScopedVariableBinding::~ScopedVariableBinding() {
  if (!active_ || !context_) return;
  active_ = false;
  try {
    if (notedLine_) context_->variableLineTable_.erase(name_);
    if (!hadType_) {
      context_->undeclareVariable(name_);
      return;
    }
    context_->declareVariable(name_, previousType_, false);
    if (hadSignature_)
      context_->variableSignatureTable_[name_] = previousSignature_;
    else
      context_->variableSignatureTable_.erase(name_);
    clearThreadTypeQueryCaches(context_.get());
  } catch (...) {
    // A destructor must not throw; an allocation failure leaves the binding.
  }
}

} // namespace zolv::compiler
