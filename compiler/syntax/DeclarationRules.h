// Rules shared by the declaration parsers: modifier queries, the names and
// signatures of constructors and methods, the file-name rule of a top-level
// public type, the member rules of a class body (field and callable
// modifiers, class constants, empty bodies, property storage), the self type
// of a class and the result type of a body from its return statements.
//
// The checks throw CompilerException (SyntaxError) at the position token they
// are given; the predicates never throw.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class CallableExpressionNode;
class ClassNode;
class ExpressionNode;
class Tokenizer;
struct FunctionParam;

// The targets for which the declaration parsers check pending annotations.
struct AnnotationTargets {
  static constexpr const char *type = "TYPE";
  static constexpr const char *field = "FIELD";
  static constexpr const char *method = "METHOD";
  static constexpr const char *parameter = "PARAMETER";
  static constexpr const char *property = "PROPERTY";
};

// ---- Modifiers and names ---------------------------------------------------------------------
// Whole-word, case-sensitive.
bool hasModifier(const std::vector<std::string> &modifiers, std::string_view word);
// Member-table visibility of the first visibility word: "private" 3,
// "protected" 2, "package" 1; 0 (public) without one.
std::int32_t visibilityFromModifiers(const std::vector<std::string> &modifiers);
// The class's declared name, with "<" + generic parameter names joined by
// ", " + ">" for a generic class (Box<T>, Pair<K, V>); empty for no class.
std::string classSelfTypeName(const std::shared_ptr<ClassNode> &classNode);
// "String" or "zolv.String".
bool isStringTypeName(std::string_view typeText);

// ---- Constructor names and signatures ----------------------------------------------------------
// The member name equals the class name, or its simple part: the text after
// the last '.', and of that the text after the last '$'.
bool isConstructorName(const std::string &memberName, const std::string &className);
// A constructor child of the class with the same parameter signature: equal
// parameter type texts and the same positional- and named-variadic positions
// (the candidate's last one of each, -1 when none). False for no class.
bool hasConstructorWithSignature(const std::shared_ptr<ClassNode> &classNode,
                                 const std::vector<FunctionParam> &parameters, bool hasPositionalVariadic,
                                 std::int32_t positionalVariadicIndex, bool hasNamedVariadic,
                                 std::int32_t namedVariadicIndex);
// A method child (not a constructor) with exactly that name, that number of
// generic parameters and the same parameter signature. False for no class.
bool hasMethodWithSignature(const std::shared_ptr<ClassNode> &classNode, const std::string &name,
                            const std::vector<FunctionParam> &parameters, bool hasPositionalVariadic,
                            std::int32_t positionalVariadicIndex, bool hasNamedVariadic,
                            std::int32_t namedVariadicIndex, std::size_t genericParameterCount);
// A public type declared at the top of a file must be named like the file:
// "Top-level public " + keyword + " '" + name + "' must have the same name as
// the file '" + stem + "'" at the position token. Nested and non-public
// types, pseudo files ("<REPL>.zv") and generated sources are not checked.
// The file is the position token's source name, else fileName.
void checkTopLevelClassFileName(const std::shared_ptr<AbstractNode> &receiver, const TokenPtr &position,
                                const std::vector<std::string> &modifiers, const std::string &keyword,
                                const std::string &typeName, const std::string &fileName);

// ---- Member rules of a class body ----------------------------------------------------------------
// An earlier field (or property) child of the class with that name.
void checkDuplicateFieldOrProperty(const std::shared_ptr<ClassNode> &classNode, const std::string &name,
                                   const TokenPtr &position);
// "writeonly"; "abstract", "native", "override", "final"; an instance field of an interface.
void checkFieldModifiers(const std::vector<std::string> &modifiers, const std::shared_ptr<ClassNode> &classNode,
                         const TokenPtr &position);
// A "const" member may not be "static" and needs an initializer; others pass.
void checkClassConstant(const std::vector<std::string> &modifiers, const std::shared_ptr<ExpressionNode> &initializer,
                        const TokenPtr &position);
// "const", "readonly" or "writeonly" on a method or constructor.
void checkCallableQualifiers(const std::vector<std::string> &modifiers, const TokenPtr &position);
// Constructors: none in an interface, no "static", "override", "abstract" or
// "final". Methods: "abstract" with "private", "static" or "native".
void checkMethodModifiers(const std::vector<std::string> &modifiers, const std::shared_ptr<ClassNode> &classNode,
                          bool isConstructor, const TokenPtr &position);
// A parsed body without statements, unless the member is native, abstract or
// of an interface; no body passes.
void checkEmptyBody(const std::vector<std::string> &modifiers, const std::shared_ptr<ClassNode> &classNode,
                    const std::shared_ptr<AbstractNode> &body, bool isConstructor, const TokenPtr &position);

// ---- Property storage ------------------------------------------------------------------------------
// "private", then "static" for a static property.
std::vector<std::string> backingFieldModifiers(const std::vector<std::string> &propertyModifiers);
// A call that constructs the type with no arguments: an IDENTIFIER call token
// of the type's name (argument count 0) at the position token, else at the
// member token, owned by the tokenizer; the node lives in the class Context.
std::shared_ptr<CallableExpressionNode> makeConstructionCall(Tokenizer *tokenizer, const ClassNode &classNode,
                                                             const std::string &typeName, const TokenPtr &position,
                                                             const TokenPtr &memberToken);
// The private field "_" + property name: registered in the class Context
// unless the class or an ancestor already has it, and appended to the class
// in every case, with the initializer (may be empty).
void declareBackingField(const std::shared_ptr<ClassNode> &classNode, const std::vector<std::string> &propertyModifiers,
                         const std::string &propertyName, const std::string &typeText,
                         const std::shared_ptr<ExpressionNode> &initializer, const TokenPtr &position);

// ---- Result types of bodies ------------------------------------------------------------------------
// The result type of a body from its valued returns (nested functions and
// methods skipped): "Void" without any, the one type they share, else
// "Object". A bare return does not count.
std::string inferReturnTypeFromBody(const std::shared_ptr<AbstractNode> &body);
// Appends the type of every valued return under the statement (an if's else
// branch and a try statement's blocks included); sets bareReturn for a return
// without value.
void collectReturnTypes(const std::shared_ptr<AbstractNode> &node, std::vector<std::string> &types, bool &bareReturn);
// "zolv.collections.Tuple<" element types ">" for a top-level comma
// expression or a tuple literal; empty for anything else.
std::string tupleTypeText(const std::shared_ptr<ExpressionNode> &expression);
// The elements of a comma chain, a tuple literal's arguments spliced in.
void flattenTupleElements(const std::shared_ptr<ExpressionNode> &expression,
                          std::vector<std::shared_ptr<ExpressionNode>> &elements);
// The type of a literal value ("Int", "Double", "String", "Char", "CodeUnit",
// "Boolean"); "Object" for any other value.
std::string literalValueType(const AbstractNode &value);

} // namespace zolv::compiler
