// Specialised generic functions and methods of one unit as weak definitions.
#include "compiler/codegen/module/SpecializedDefinitions.h"
#include "compiler/codegen/ir/SourceSites.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/IrTypes.h"
#include "compiler/codegen/nodes/RaiseAnalysis.h"
#include "compiler/codegen/statements/CodegenMessages.h"
#include "compiler/codegen/statements/ForeignModuleGlobals.h"
#include "compiler/codegen/statements/FunctionEmission.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/StatementExits.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/context/Context.h"
#include "compiler/sources/SourceManager.h"

#include <array>
#include <filesystem>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

namespace zolv::compiler {

namespace specialized_definitions {

constexpr std::string_view kBundleUnitPrefix = "__zolv_generic_method_bundle_";
constexpr std::array<std::string_view, 4> kMemberSymbolPrefixes = {"__zolv_ctor_", "__zolv_m_", "__zolv_propget_",
                                                                   "__zolv_propset_"};

std::string fileStem(const std::string &path) { return std::filesystem::path(path).stem().string(); }

// The flags and texts every case of a specialised method needs.
struct MethodShape {
  bool isConstructor = false;
  bool isStatic = false;
  std::string resultType;           // R
  std::string definitionParameters;  // "i8* %__self, i32 %x", ...
  std::string declarationParameters; // "i8*, i32", ...
};

MethodShape shapeOf(const MethodNode &method) {
  MethodShape shape;
  shape.isConstructor = method.isConstructor;
  shape.isStatic = !shape.isConstructor && stringVectorContains(method.modifiers, "static");
  shape.resultType = shape.isConstructor ? std::string("void") : irTypeOf(method.returnType);
  std::string definition = shape.isStatic ? "" : "i8* %__self";
  std::string declaration = shape.isStatic ? "" : "i8*";
  for (const FunctionParam &parameter : method.parameters) {
    const std::string type = irParameterTypeOfParam(parameter);
    definition += (definition.empty() ? "" : ", ") + type + " %" + argumentSlotName(parameter);
    declaration += (declaration.empty() ? "" : ", ") + type;
  }
  shape.definitionParameters = std::move(definition);
  shape.declarationParameters = std::move(declaration);
  return shape;
}

void writeDefinitionHeader(std::ostream &out, const MethodShape &shape, const std::string &symbol) {
  out << "define weak_odr " << shape.resultType << " @" << symbol << "(" << shape.definitionParameters
      << ") nounwind" << comdatSuffix(symbol) << " {\nentry:\n";
}

// Case A: another module defines the method.
void writeDeclarationOnce(std::ostream &out, const MethodShape &shape, const std::string &symbol,
                          std::unordered_set<std::string> &declaredSymbols) {
  if (!declaredSymbols.insert(symbol).second) return;
  out << "declare " << shape.resultType << " @" << symbol << "(" << shape.declarationParameters << ")\n";
}

// Case B: a wrapper that forwards its arguments to the native.
void writeNativeWrapper(std::ostream &out, const MethodNode &method, const MethodShape &shape,
                        const std::string &symbol, const std::string &native,
                        std::unordered_set<std::string> &seenNatives, std::unordered_set<std::string> &declaredSymbols,
                        ComdatWriter &comdats) {
  if (seenNatives.insert(native).second && declaredSymbols.insert(native).second) {
    std::string parameters = shape.isStatic ? "" : "i8*";
    for (const FunctionParam &parameter : method.parameters)
      parameters += (parameters.empty() ? "" : ", ") + irDeclParameterType(parameter.type);
    out << "declare " << irDeclReturnType(method.returnType) << " @" << native << "(" << parameters << ")\n";
  }
  comdats.emitComdatOnce(symbol);
  writeDefinitionHeader(out, shape, symbol);
  const std::string call = native + "(" + shape.definitionParameters + ")";
  if (shape.resultType == "void") {
    out << "call void @" << call << "\n";
    out << "ret void\n";
  } else {
    out << "%__native_result = call " << shape.resultType << " @" << call << "\n";
    out << "ret " << shape.resultType << " %__native_result\n";
  }
  out << "}\n";
}

// Case C: the method's body, defined in this module.
void writeMethodDefinition(std::ostream &out, const std::string &owner, const std::shared_ptr<MethodNode> &method,
                           const MethodShape &shape, const std::string &symbol, ComdatWriter &comdats,
                           const SpecializedMethodOptions &options) {
  // Header.
  comdats.emitComdatOnce(symbol);
  writeDefinitionHeader(out, shape, symbol);

  // The method's emission context with the module globals, current until
  //    the closing brace, also when an error leaves.
  ILGenContext generation(&out);
  declareModuleGlobals(generation, method->context);
  setCurrentILGenContext(&generation);
  struct Restore {
    ~Restore() { setCurrentILGenContext(nullptr); }
  } restore;

  // Frame temporary, labels and error target.
  const std::string entered = generation.newTemporary();
  const std::string body = generation.newLabel("entry_body");
  const std::string errorLabel = generation.newLabel("entry_error");
  const std::string frameRefused = generation.newLabel("entry_return");
  generation.setErrorTarget(errorLabel);

  // Call frame.
  const TokenPtr token = sourceSiteToken(method->token);
  const std::string frameName =
      shownFrameName(owner + (shape.isConstructor ? std::string(".<init>") : "." + method->text));
  const std::string name = emitStringConstantRef(generation, frameName);
  const std::string file =
      emitStringConstantRef(generation, token && token->sourceName ? *token->sourceName : std::string("<unknown>"));
  // Pushed with stores into the thread's frame array, as a function's frame;
  // a body that runs eval or compile pops it through the runtime, which
  // drops the locals they bound in it.
  emitFrameEntry(generation, entered, makeILValue("i8*", name), makeILValue("i8*", file), token);
  bool usesEval = false;
  for (const auto &statement : method->children) usesEval = usesEval || usesEvalOrCompile(statement);
  if (usesEval) generation.frameDepth.clear();
  generation.emit("br i1 " + entered + ", label %" + body + ", label %" + frameRefused);
  generation.emitLabel(body);

  // Receiver.
  if (!shape.isStatic) {
    const std::string slot = generation.newTemporary();
    generation.emit(slot + " = alloca i8*");
    generation.emit("store i8* %__self, i8** " + slot);
    generation.declareLocal("this", "i8*", slot, "i8*", false);
    generation.setVariableKind("this", 2);
  }

  // Parameters; an out parameter lives in the caller's slot.
  emitParameterSlots(generation, method->parameters, method->context);

  // Body.
  emitStatementSequence(method->children, out, /*skipFunctions=*/!options.includeNestedFunctions);

  // Missing return.
  if (shape.resultType != "void" && !method->children.empty() && !statementsAlwaysReturnOrThrow(method->children))
    throw CompilerException(token, std::string(codegen_messages::missingReturnInMethod) + method->text,
                            CompilerException::SyntaxErrorKind);
  // Fall-through, error and refused-frame exits.
  generation.callTracking = true;
  emitBodyExits(generation, shape.resultType, errorLabel, frameRefused);
  out << "}\n\n";
}

} // namespace specialized_definitions

void ComdatWriter::emitComdatOnce(const std::string &symbol) {
  if (written_.insert(symbol).second) *out_ << "$" << symbol << " = comdat any\n";
}

std::string comdatSuffix(const std::string &symbol) { return " comdat($" + symbol + ")"; }

bool isSpecializationDefinedElsewhere(const std::string &unitFileName, const std::string &symbol) {
  using namespace specialized_definitions;
  // A bundle unit defines every specialisation it holds.
  if (unitFileName.starts_with(kBundleUnitPrefix)) return false;
  // The symbol's recorded source and the unit's own path.
  const std::string recorded = ClassLoader::sourceFileForSymbol(symbol);
  SourceManager &sources = SourceManager::instance();
  const std::string owner = recorded.empty() ? std::string() : sources.canonicalPath(recorded);
  const std::string unit = sources.canonicalPath(unitFileName);
  // Recorded: elsewhere when a generated instance or bundle source holds it.
  if (!owner.empty()) {
    if (!unit.empty() && unit == owner) return false;
    const std::string ownerStem = fileStem(owner);
    return ownerStem.find("__T_") != std::string::npos || ownerStem.find("__GM_") != std::string::npos;
  }
  // Not recorded: a member of a generic instance that is not the unit's own.
  if (symbol.find("__T_") == std::string::npos) return false;
  const std::string unitStem = unit.empty() ? std::string() : fileStem(unit);
  if (unitStem.empty()) return false;
  for (const std::string_view prefix : kMemberSymbolPrefixes) {
    if (!symbol.starts_with(prefix)) continue;
    return symbol.substr(prefix.size()).find(unitStem + "_") == std::string::npos;
  }
  return false;
}

namespace specialized_definitions {

// The passes of one module over its two tables. What a pass handles stays
// handled: a later pass only takes the entries registered since.
class SpecializedPasses {
public:
  SpecializedPasses(std::ostream &out, const std::shared_ptr<Context> &context, const std::string &unitFileName,
                    std::unordered_set<std::string> &declaredSymbols, ComdatWriter &comdats,
                    const SpecializedMethodOptions &options)
      : out_(out), context_(context), unit_(unitFileName), declaredSymbols_(declaredSymbols), comdats_(comdats),
        options_(options) {}

  // The functions not handled yet, until a pass finds none; whether any was.
  bool functions() {
    bool any = false;
    for (bool added = true; added;) {
      added = false;
      std::vector<std::pair<std::string, std::shared_ptr<FunctionNode>>> pending;
      for (const auto &[symbol, function] : Context::genericFunctionTemplatesOfFile(context_.get(), unit_))
        if (function && functionsHandled_.insert(symbol).second) pending.emplace_back(symbol, function);
      for (const auto &[symbol, function] : pending) {
        added = any = true;
        if (options_.declaredOnlyFunctions && options_.declaredOnlyFunctions->contains(symbol)) {
          writeFunctionDeclarationOnce(*function, symbol);
          continue;
        }
        if (function->context) writeForeignModuleGlobalDeclarations(out_, *function->context, declaredSymbols_);
        function->generateWeakDefinition(out_);
      }
    }
    return any;
  }

  // The methods not handled yet, until a pass finds none; whether any was.
  bool methods() {
    bool any = false;
    for (bool added = true; added;) {
      added = false;
      // A body may register further specialisations: the pass works on a
      // copy of the table and the next pass picks the new entries up.
      std::vector<std::pair<std::string, GenericMethodTemplate>> pending;
      for (const auto &[symbol, record] : Context::genericMethodTemplatesOfFile(context_.get(), unit_))
        if (record.method && methodsHandled_.insert(symbol).second) pending.emplace_back(symbol, record);
      for (const auto &[symbol, record] : pending) {
        added = any = true;
        writeMethod(symbol, record);
      }
    }
    return any;
  }

private:
  void writeFunctionDeclarationOnce(const FunctionNode &function, const std::string &symbol) {
    if (!declaredSymbols_.insert(symbol).second) return;
    out_ << "declare " << irTypeOf(function.returnType) << " @" << symbol << "(";
    for (std::size_t i = 0; i < function.parameters.size(); ++i)
      out_ << (i == 0 ? "" : ", ") << irParameterTypeOfParam(function.parameters[i]);
    out_ << ")\n";
  }

  void writeMethod(const std::string &symbol, const GenericMethodTemplate &record) {
    const MethodShape shape = shapeOf(*record.method);
    if (options_.declaredOnly && options_.declaredOnly->contains(symbol)) {
      writeDeclarationOnce(out_, shape, symbol, declaredSymbols_);
    } else if (isSpecializationDefinedElsewhere(unit_, symbol)) {
      writeDeclarationOnce(out_, shape, symbol, declaredSymbols_);
    } else if (!record.extraText.empty()) {
      writeNativeWrapper(out_, *record.method, shape, symbol, record.extraText, seenNatives_, declaredSymbols_,
                         comdats_);
    } else {
      if (record.method->context)
        writeForeignModuleGlobalDeclarations(out_, *record.method->context, declaredSymbols_);
      writeMethodDefinition(out_, record.owner, record.method, shape, symbol, comdats_, options_);
    }
  }

  std::ostream &out_;
  const std::shared_ptr<Context> &context_;
  const std::string &unit_;
  std::unordered_set<std::string> &declaredSymbols_;
  ComdatWriter &comdats_;
  const SpecializedMethodOptions &options_;
  std::unordered_set<std::string> functionsHandled_;
  std::unordered_set<std::string> methodsHandled_;
  std::unordered_set<std::string> seenNatives_;
};

} // namespace specialized_definitions

void emitSpecializedMethodDefinitions(std::ostream &out, const std::shared_ptr<Context> &context,
                                      const std::string &unitFileName, std::unordered_set<std::string> &declaredSymbols,
                                      ComdatWriter &comdats, const SpecializedMethodOptions &options) {
  specialized_definitions::SpecializedPasses(out, context, unitFileName, declaredSymbols, comdats, options).methods();
}

void emitSpecializedDefinitions(std::ostream &out, const std::shared_ptr<Context> &context,
                                const std::string &unitFileName, std::unordered_set<std::string> &declaredSymbols,
                                ComdatWriter &comdats, const SpecializedMethodOptions &options) {
  specialized_definitions::SpecializedPasses passes(out, context, unitFileName, declaredSymbols, comdats, options);
  // A method's body may specialise a generic function and a function's body
  // a generic method: the two tables are walked in turn until neither grows.
  passes.functions();
  while (passes.methods() && passes.functions()) {
  }
}

} // namespace zolv::compiler
