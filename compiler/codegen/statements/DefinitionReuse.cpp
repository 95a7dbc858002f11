/*
 * Decides which definitions may be replaced by declarations, and computes the digest by which a
 * caller can tell that the declarations around them are unchanged. A scope object installs a
 * DefinitionReuse record in a thread-local pointer; leavesOutDefinition then tests a name token
 * against that record and counts the hits in it. declarationFingerprint is independent of that
 * pointer: it feeds functions, classes, variables, imports and visible overloads into one running
 * hash. The hash depends on order, so unchanged declarations give the same number only when
 * visited in the same sequence.
 */
#include "compiler/codegen/statements/DefinitionReuse.h"

#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/context/Context.h"

#include <algorithm>
#include <string_view>
#include <typeinfo>

namespace zolv::compiler {

namespace definition_reuse_detail {

// Per thread, so a scope opened on one thread has no effect on code generated on another, where
// the pointer stays null until a scope is opened there.
thread_local DefinitionReuse *currentReuse = nullptr;

// FNV-1a over the parts, each closed by a separator byte.
struct Digest {
  std::uint64_t value = 0xcbf29ce484222325ULL;
  // Multiplication wraps modulo 2^64, which is well defined for unsigned values.
  void add(std::string_view text) {
    for (const char c : text) {
      value ^= static_cast<unsigned char>(c);
      value *= 0x100000001b3ULL;
    }
    // The closing 0xff byte keeps part boundaries visible: "ab" then "c" hashes differently from
    // "a" then "bc". That byte value does not occur in UTF-8 text, so such a part cannot imitate
    // the separator.
    value ^= 0xffU;
    value *= 0x100000001b3ULL;
  }
  // Hashed as decimal text, so the number 12 and the text "12" contribute the same bytes; what
  // tells them apart is their fixed place in the sequence.
  void add(std::uint64_t number) { add(std::to_string(number)); }
};

void addParameters(Digest &digest, const std::vector<FunctionParam> &parameters) {
  digest.add(parameters.size());
  for (const FunctionParam &parameter : parameters) {
    digest.add(parameter.name);
    digest.add(parameter.type);
    digest.add(parameter.typeText);
    digest.add(std::string_view(parameter.positionalVariadic ? "p" : "-"));
    digest.add(std::string_view(parameter.namedVariadic ? "n" : "-"));
    digest.add(std::string_view(parameter.readonly ? "r" : "-"));
    digest.add(std::string_view(parameter.notnull ? "!" : "-"));
    digest.add(parameter.passingMode);
    digest.add(parameter.defaultValueTokens.size());
    // Default tokens count as part of the declaration because the compiler evaluates them outside
    // the declaring body, in calls and thunks that omit the argument. A null token is hashed as an
    // empty text, which keeps the parts in step with the count before them.
    for (const TokenPtr &token : parameter.defaultValueTokens) digest.add(token ? token->text : std::string());
  }
}

void addFunction(Digest &digest, const FunctionNode &function) {
  digest.add(std::string_view("def"));
  digest.add(function.contextFunctionName());
  digest.add(function.returnType);
  digest.add(std::string_view(function.isGeneric ? "generic" : "plain"));
  addParameters(digest, function.parameters);
}

// Member bodies are not entered: an edit inside a method body leaves the digest alone, while a
// changed signature, symbol, modifier or member order alters it.
void addClass(Digest &digest, const ClassNode &classNode) {
  digest.add(std::string_view("class"));
  digest.add(classNode.package);
  digest.add(classNode.text);
  digest.add(classNode.parentName);
  for (const std::string &name : classNode.interfaces) digest.add(name);
  for (const std::string &modifier : classNode.modifiers) digest.add(modifier);
  digest.add(classNode.genericParameters.size());
  digest.add(classNode.children.size());
  for (const auto &child : classNode.children) {
    if (const auto *method = dynamic_cast<const MethodNode *>(child.get())) {
      digest.add(std::string_view("method"));
      digest.add(method->text);
      digest.add(method->symbolName);
      digest.add(method->returnType);
      digest.add(std::string_view(method->isConstructor ? "constructor" : "-"));
      digest.add(std::string_view(method->isGeneric ? "generic" : "-"));
      digest.add(method->duplicateIndex);
      for (const std::string &modifier : method->modifiers) digest.add(modifier);
      addParameters(digest, method->parameters);
    } else if (const auto *property = dynamic_cast<const PropertyNode *>(child.get())) {
      digest.add(std::string_view("property"));
      digest.add(property->text);
      digest.add(property->type);
      for (const std::string &modifier : property->modifiers) digest.add(modifier);
    } else if (const auto *field = dynamic_cast<const FieldNode *>(child.get())) {
      digest.add(std::string_view("field"));
      digest.add(field->text);
      digest.add(field->type);
      for (const std::string &modifier : field->modifiers) digest.add(modifier);
      // Only the presence of an initializer is hashed, so replacing one initial value by another
      // gives the same digest, but adding or removing one does not.
      digest.add(std::string_view(field->initializer ? "initialised" : "-"));
    } else if (const auto *declaration = dynamic_cast<const DeclarationNode *>(child.get())) {
      digest.add(std::string_view("declaration"));
      digest.add(declaration->text);
      digest.add(declaration->declaredType);
    } else if (child) {
      // Another member: its kind and name.
      const AbstractNode &member = *child;
      // Through the reference typeid yields the dynamic class of the member. The text of name() is
      // implementation-defined, so digests are comparable only between runs of the same compiler
      // build.
      digest.add(std::string_view(typeid(member).name()));
      digest.add(child->text);
    }
  }
}

// A set's names in sorted order, whatever order the set keeps.
template <typename Set> void addSorted(Digest &digest, const Set &names) {
  std::vector<std::string> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  digest.add(sorted.size());
  for (const std::string &name : sorted) digest.add(name);
}

} // namespace definition_reuse_detail

namespace drd = definition_reuse_detail;

// previous_ is initialised before the body replaces the pointer, so nested scopes unwind to the
// outer record. They must therefore end in reverse order on the thread that opened them. The
// record is borrowed and has to outlive the scope.
DefinitionReuseScope::DefinitionReuseScope(DefinitionReuse *reuse) : previous_(drd::currentReuse) {
  if (reuse) reuse->leftOut = 0;
  drd::currentReuse = reuse;
}

DefinitionReuseScope::~DefinitionReuseScope() { drd::currentReuse = previous_; }

bool leavesOutDefinition(const TokenPtr &token) {
  DefinitionReuse *reuse = drd::currentReuse;
  if (reuse == nullptr || !token || !token->sourceName || *token->sourceName != reuse->sourceName) return false;
  if (token->line <= 0 || static_cast<std::size_t>(token->line) >= reuse->reusableLines.size()) return false;
  if (!reuse->reusableLines[static_cast<std::size_t>(token->line)]) return false;
  // Each true answer is counted, so a definition should be asked about once per module, or leftOut
  // exceeds the number of definitions dropped.
  ++reuse->leftOut;
  return true;
}

std::uint64_t declarationFingerprint(const std::vector<std::shared_ptr<AbstractNode>> &children,
                                     const std::shared_ptr<Context> &unitContext) {
  drd::Digest digest;
  for (const auto &child : children) {
    // Other kinds of top-level node add nothing here.
    if (const auto *function = dynamic_cast<const FunctionNode *>(child.get())) drd::addFunction(digest, *function);
    else if (const auto *classNode = dynamic_cast<const ClassNode *>(child.get())) drd::addClass(digest, *classNode);
  }
  if (!unitContext) return digest.value;
  const Context &context = *unitContext;
  digest.add(std::string_view("context classes"));
  // A class found both among the children and in the Context is hashed twice, which is harmless
  // because it happens the same way on each run.
  for (const auto &classNode : context.classNodes()) {
    if (classNode) drd::addClass(digest, *classNode);
  }
  // The unit's own scope and the root scope are both read; when they are the same object its names
  // simply enter the digest twice.
  for (const Context *scope : {&context, &context.root()}) {
    digest.add(std::string_view("variables"));
    for (const auto &[name, type] : scope->ownVariableTypes()) {
      digest.add(name);
      digest.add(type);
    }
    drd::addSorted(digest, scope->ownVarDeclaredVariables());
    digest.add(std::string_view("imports"));
    drd::addSorted(digest, scope->ownImportedPackages());
  }
  digest.add(std::string_view("functions"));
  // Overloads keep their collected order, and the emitted symbol is included because a body that
  // calls the function refers to it by that symbol.
  OrderedNameMap<std::vector<FunctionOverload>> functions;
  context.collectVisibleFunctions(functions);
  for (const auto &[name, overloads] : functions) {
    digest.add(name);
    digest.add(overloads.size());
    for (const FunctionOverload &overload : overloads) {
      digest.add(overload.returnType);
      digest.add(overload.emittedSymbol);
      digest.add(overload.overloadIndex);
    }
  }
  return digest.value;
}

} // namespace zolv::compiler
