// Call locals for eval, and loop variable bindings.
#include "compiler/codegen/expressions/CallLocalBinding.h"

#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/context/Context.h"
#include "compiler/context/ScopedVariableBinding.h"

namespace zolv::compiler {

namespace call_local_binding_detail {

// A declared type equal to this text counts as no usable type, so emitBindCallLocal then publishes
// the name derived from the IR type instead.
constexpr std::string_view kAutoTypedMarker = "### auto typed var ###";

// Fallback for a variable whose declaration gives no usable type. Only the three scalar IR types
// keep a name of their own; any pointer type, for example, is published as "Object".
std::string languageTypeOfIrType(const std::string &irType) {
  if (irType == "i64") return "Int";
  if (irType == "double") return "Double";
  if (irType == "i1") return "Boolean";
  return "Object";
}

std::string bindSuffixOfIrType(const std::string &irType) {
  if (irType == "i64" || irType == "double" || irType == "i1") return irType;
  return "ptr";
}

} // namespace call_local_binding_detail

namespace clb = call_local_binding_detail;

void emitBindCallLocal(ILGenContext &generation, const std::shared_ptr<Context> &context) {
  for (const auto &[name, variable] : generation.orderedSnapshotVariables()) {
    // 2.1 The scope that answers type questions about the name.
    const Context *scope = context.get();
    // A global that no local hides is asked about in the scope of the file that declares it, not
    // in the current one. The lookup's result replaces the scope, which is why the scope is tested
    // again below before each use.
    if (scope && !generation.hasLocal(name) && generation.hasGlobal(name)) scope = scope->fileScopeDeclaring(name);
    // 2.2 Its type.
    std::string type = clb::languageTypeOfIrType(variable.valueType);
    if (scope) {
      if (name == "this") {
        if (std::string owner = scope->currentClassName(); !owner.empty()) type = std::move(owner);
      } else if (scope->isVariableDeclared(name)) {
        const std::string declared = scope->variableType(name);
        if (!declared.empty() && declared != clb::kAutoTypedMarker) type = declared;
      }
    }
    // 2.3-2.6 The line.
    const ILValue nameText = generation.stringConstant(name);
    const ILValue typeText = generation.stringConstant(type);
    const char *readonly = scope && scope->isReadonlyVariable(name) ? "1" : "0";
    // The load must be emitted before the call line is built, because that line names the loaded
    // value as its last operand.
    const ILValue value = generation.emitLocalLoad(variable, generation.isAtomic(name));
    generation.emit("call void @Zolv_bindCallLocal_" + clb::bindSuffixOfIrType(variable.valueType) + "(i8* " +
                    nameText.value + ", i8* " + typeText.value + ", i32 " + readonly + ", " + value.type + " " +
                    value.value + ")");
  }
}

// The special members are defaulted here, where ScopedVariableBinding is a complete type; the
// unique_ptr in the header sees only a forward declaration and could not destroy it there.
LoopVariableBinding::LoopVariableBinding() = default;

LoopVariableBinding::LoopVariableBinding(std::unique_ptr<ScopedVariableBinding> binding, std::string name,
                                         bool enteredInGeneration)
    : binding(std::move(binding)), name(std::move(name)), enteredInGeneration(enteredInGeneration) {}

LoopVariableBinding::LoopVariableBinding(LoopVariableBinding &&) noexcept = default;
LoopVariableBinding &LoopVariableBinding::operator=(LoopVariableBinding &&) noexcept = default;
// Destruction only drops the Context binding. The reset in the ILGenContext happens in release()
// alone, so a caller that entered the variable there has to call it.
LoopVariableBinding::~LoopVariableBinding() = default;

void LoopVariableBinding::release() {
  binding.reset();
  if (!enteredInGeneration) return;
  // Cleared before the generation is touched, so a second release() finds an empty binding and a
  // false flag and changes nothing.
  enteredInGeneration = false;
  ILGenContext &generation = currentILGenContext();
  generation.forgetKnownIntegerValue(name);
  generation.setVariableKind(name, 0);
}

} // namespace zolv::compiler
