// ValueExpressionNode and its lowering: literals, keyword constants, type
// expressions and identifiers, each carried by one token.
#include "compiler/codegen/nodes/ValueExpressionNode.h"

#include "compiler/codegen/expressions/CallEmission.h"
#include "compiler/codegen/expressions/ComplexNumbers.h"
#include "compiler/codegen/expressions/ConstantEvaluation.h"
#include "compiler/codegen/expressions/FunctionReferences.h"
#include "compiler/codegen/expressions/FormattedStrings.h"
#include "compiler/codegen/expressions/IdentifierResolution.h"
#include "compiler/codegen/expressions/LiteralDecoding.h"
#include "compiler/codegen/expressions/MemberAccess.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/expressions/NumericTypeNames.h"
#include "compiler/codegen/expressions/RegexLiterals.h"
#include "compiler/codegen/expressions/StringConversionMethods.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/nodes/CodegenTypeNames.h"
#include "compiler/codegen/nodes/NodeMessages.h"
#include "compiler/context/Context.h"
#include "compiler/context/TypeSpelling.h"
#include "compiler/codegen/nodes/ExpressionTypingSeam.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zolv::compiler {

namespace value_expression_detail {

// Head of a per-thread stack of ReadOnlyLiteralArgument scopes linked through outer_. The
// constructor pushes, the destructor pops, and takePooled asks only this top entry; null means no
// such scope is open.
thread_local ReadOnlyLiteralArgument *innermostReadOnlyLiteral = nullptr;

constexpr std::array<std::string_view, 7> literalKeywords = {"true", "false", "null", "nan", "nanf", "inf", "inff"};
// Prefix of an identifier token that carries a type: the rest of its text is the type name.
// generateILValueImpl tests for it before any other meaning of an identifier.
constexpr std::string_view typeExpressionMarker = "__zolv_typeexpr__";


// The result has IR type "double" for both Float and Double, so the literal's precision shows only
// in its value. The Float 16777217 comes out as 16777216, the nearest value a float holds.
ILValue lowerFloatingLiteral(ILGenContext &context, const std::string &text) {
  // "inf" ends in 'f' and still is a Double.
  const bool single = floatingLiteralTypeName(text) == "Float";
  const std::string constant = doubleToIRConstantText(floatingLiteralTextValue(text));
  if (!single) return makeILValue("double", constant);
  // Floating values travel as double; a Float literal is rounded on the way.
  const std::string rounded = context.newTemporary();
  context.emit(rounded + " = fptrunc double " + constant + " to float");
  // Widening a float to double is exact, so the value rounded by the fptrunc is kept.
  const std::string widened = context.newTemporary();
  context.emit(widened + " = fpext float " + rounded + " to double");
  return makeILValue("double", widened);
}

// The last dot-separated segment starts with neither a lower-case letter nor '_'.
bool identifierLooksLikeTypeName(std::string_view text) {
  if (text.empty()) return false;
  const std::size_t dot = text.rfind('.');
  // Only the part after the last dot counts: "zolv.math.Math" is judged by "Math", "list.size" by
  // "size".
  std::string_view last = dot == std::string_view::npos ? text : text.substr(dot + 1);
  // A file-private type's registered name (stem + "$" + name, as generated
  // sources write it) is judged by its own name, not by the file key.
  if (const std::size_t dollar = last.rfind('$'); dollar != std::string_view::npos && dollar + 1 < last.size()) {
    // "stem$Point" is judged as "Point". A name ending in '$' has nothing after it and is judged
    // whole.
    last.remove_prefix(dollar + 1);
  }
  // A text ending in a dot leaves an empty segment and passes. This is only a filter on spelling:
  // the caller still needs resolveTypeReference to find a type.
  return last.empty() || !(last.front() == '_' || (last.front() >= 'a' && last.front() <= 'z'));
}

// The dot in the second test keeps names such as "selfish" out.
bool isSelfReference(std::string_view text) { return text == "self" || text.starts_with("self."); }

// A String conversion written as a property (s.toLower); false when the
// text is none.
bool lowerStringPropertyConversion(const std::shared_ptr<Context> &scope, const TokenPtr &token,
                                   const std::string &text, ILValue &result) {
  if (!scope) return false;
  const std::vector<std::string> parts = splitQualifiedName(text);
  // Exactly one dot, and a head that is a variable declared as String: "a.b.toLower" has three
  // parts and is left to member access.
  if (parts.size() != 2 || !namesVariable(scope, token, parts[0]) || scope->variableType(parts[0]) != "String") {
    return false;
  }
  for (const StringConversionMethod &conversion : stringConversionMethods) {
    if (conversion.method != parts[1]) continue;
    ILGenContext &context = currentILGenContext();
    // The load is emitted only after a method has matched, so a false result leaves no
    // instructions behind from this loop.
    const ILValue variable = emitTypedFieldLoad(parts[0], token);
    // The call site is recorded before the conversion runs, so that an error raised on null is
    // reported at this token.
    if (conversion.raisesOnNull) emitUpdateCurrentCallSite(context, token);
    const std::string converted = context.newTemporary();
    context.emit(converted + " = call i8* " + std::string(conversion.function) + "(i8* " + variable.value + ")");
    result = makeILValue("i8*", converted);
    // For these conversions, reading the property also changes the variable: the converted string
    // is assigned to it. The expression's value stays the converted string.
    if (conversion.storesBack) (void)emitMemberAssignment(scope, token, parts[0], result);
    return true;
  }
  return false;
}

ILValue lowerTypeValue(ILGenContext &context, const std::string &typeName, bool writeDependency) {
  // The leading ';' makes this line a comment in the IR, so it changes nothing at run time. It
  // carries the name as passed in, while the lookup below uses the canonical spelling.
  if (writeDependency) context.emit("; zolv-jit-type-dependency " + typeName);
  const ILValue name = context.stringConstant(canonicalTypeSpelling(typeName));
  const std::string type = context.newTemporary();
  context.emit(type + " = call i8* @Zolv_typeByName(i8* " + name.value + ")");
  return makeILValue("i8*", type);
}

// A new RegEx object constructed from the literal's pattern and flags.
ILValue lowerRegexLiteral(const std::shared_ptr<Context> &scope, const TokenPtr &token) {
  std::string type = "zolv.regex.RegEx";
  if (scope) {
    // A temporary node over the same token lets the typer name the class, so the object built here
    // agrees with the expression's static type. The name above serves only when there is no scope.
    type = installedTyping().inferExpressionType(std::make_shared<ValueExpressionNode>(scope, token));
    if (!scope->isKnownType(type) && !ClassLoader::ensureClassLoaded(type, scope, token)) {
      throw CompilerException(token, "Unknown type RegEx", CompilerException::TypeErrorKind);
    }
  }
  const RegexLiteral literal = parseRegexLiteral(token);
  ILGenContext &generation = currentILGenContext();
  const ILValue name = generation.stringConstant(type);
  const ILValue pattern = generation.stringConstant(literal.pattern);
  const std::string object = generation.newTemporary();
  emitAllocObject(generation, object, name);
  // The symbol joins the class's prefix and its simple name, "RegEx" for "zolv.regex.RegEx". It
  // has to equal the name under which the constructor is defined, or the call has no target.
  const std::string symbol = "__zolv_ctor_" + classSymbolPrefix(scope, type) + simpleTypeName(type);
  // A pattern that does not compile raises from the constructor: the error
  // names the literal's own line and column.
  emitUpdateCurrentCallSite(generation, token);
  // The constructor returns nothing. It fills the object allocated above, and that object is the
  // literal's value.
  generation.emit("call void @" + symbol + "(i8* " + object + ", i8* " + pattern.value + ", i64 " +
                  std::to_string(literal.flags) + ")");
  return makeILValue("i8*", object);
}

} // namespace value_expression_detail

namespace ved = value_expression_detail;

bool isLiteralToken(const Token &token) {
  // Keywords are judged by their text, since the token type alone does not tell "null" from a
  // keyword that is no literal. Other tokens are judged by type.
  if (token.type == TokenTypes::KEYWORD) {
    return std::find(ved::literalKeywords.begin(), ved::literalKeywords.end(), token.text) !=
           ved::literalKeywords.end();
  }
  return isLiteralTokenType(token.type);
}

// The token must not be null, as it is dereferenced here. isLiteral reads this->token, not the
// parameter, which has already been moved into the base class.
ValueExpressionNode::ValueExpressionNode(std::shared_ptr<Context> context, TokenPtr token)
    : ExpressionNode(std::move(context), std::move(token)), isLiteral(isLiteralToken(*this->token)) {}

ValueExpressionNode::~ValueExpressionNode() = default;

// Null for every token, literals included. Code that wants a constant asks the node itself, as
// tryGetFloatingConstant does below.
std::shared_ptr<AbstractNode> ValueExpressionNode::foldConstants() { return nullptr; }

// Literals return from the switch; identifiers go on through a chain of meanings where the first
// match wins, so reordering the steps changes what a name denotes. Booleans are lowered to i1,
// integers, Char and CodeUnit to i64, floating literals to double, and strings, types and null to
// i8*.
ILValue ValueExpressionNode::generateILValueImpl() {
  ILGenContext &generation = currentILGenContext();
  const std::string &text = token->text;
  switch (token->type) {
  case TokenTypes::KEYWORD:
    if (text == "true") return makeILValue("i1", "1");
    if (text == "false") return makeILValue("i1", "0");
    if (text == "null") return makeILValue("i8*", "null");
    break;
  case TokenTypes::INT_VALUE:
    // An imaginary literal can arrive as an integer or a floating token, so both cases test for it
    // before reading a plain number.
    if (isImaginaryLiteralText(text)) return emitComplexConstruction(context, token, imaginaryLiteralValue(token, text));
    return makeILValue("i64", std::to_string(integerLiteralValue(*this)));
  case TokenTypes::FLOAT_VALUE:
    if (isImaginaryLiteralText(text)) return emitComplexConstruction(context, token, imaginaryLiteralValue(token, text));
    return ved::lowerFloatingLiteral(generation, text);
  case TokenTypes::STRING: {
    // Interpolated strings are built at run time and must leave here; the pooling below is for
    // plain text.
    if (isFormattedStringLiteralToken(token)) return emitInterpolatedString(context, token, decodeStringLiteralText(token), this);
    // Every evaluation of a string literal yields a fresh runtime string,
    // except as an argument that its callee only reads (no one can tell).
    const ILValue constant = generation.stringConstant(decodeStringLiteralText(token));
    // A non-empty answer means this very node is the announced read-only argument. A literal
    // nested deeper in that argument is another node and is still copied.
    if (!ReadOnlyLiteralArgument::takePooled(this, constant.value).empty()) return constant;
    const std::string copy = generation.newTemporary();
    generation.emit(copy + " = call i8* @Zolv_stringDuplicate(i8* " + constant.value + ")");
    return makeILValue("i8*", copy);
  }
  case TokenTypes::REGEX:
    return ved::lowerRegexLiteral(context, token);
  case TokenTypes::CHAR:
    return makeILValue("i64", std::to_string(charLiteralValue(token)));
  case TokenTypes::CODE_UNIT:
    // Char and CodeUnit share i64, so only their static type names tell them apart; coerceArgument
    // relies on those names for its surrogate check.
    return makeILValue("i64", std::to_string(codeUnitLiteralValue(token)));
  case TokenTypes::IDENTIFIER:
    break;
  default:
    throw CompilerException(token, "Unsupported expression value", CompilerException::TypeErrorKind);
  }
  // Reached by keywords that left the switch without a value, that is, all but true, false and
  // null.
  if (token->type != TokenTypes::IDENTIFIER) {
    throw CompilerException(token, "Unsupported expression value", CompilerException::TypeErrorKind);
  }
  // ---- Identifiers -------------------------------------------------------------------------------
  // A type written as a value.
  if (text.starts_with(ved::typeExpressionMarker)) {
    std::string type = text.substr(ved::typeExpressionMarker.size());
    if (context) {
      // An empty result means there is no instance to use, and the name stays as written.
      std::string instance = ClassLoader::instantiateTypeName(type, context, token);
      if (!instance.empty()) type = std::move(instance);
    }
    return ved::lowerTypeValue(generation, type, true);
  }
  // Self, and the keyword constants spelled as identifiers.
  if (context && (context->isVariableDeclared("this") || !context->currentClassName().empty()) &&
      ved::isSelfReference(text)) {
    // Raised only inside a class or where "this" is declared; elsewhere "self" is looked up like
    // other names.
    throw CompilerException(token, "'self' is not valid in Zolv. Use 'this' instead.",
                            CompilerException::SyntaxErrorKind);
  }
  if (text == "true") return makeILValue("i1", "1");
  if (text == "false") return makeILValue("i1", "0");
  if (text == "null") return makeILValue("i8*", "null");
  // Static properties of Application used as bare names.
  {
    ILValue property;
    std::string propertyType;
    if (emitBareApplicationProperty(generation, context, token, text, property, propertyType)) return property;
  }
  // String conversions written as properties.
  ILValue value;
  if (text.find('.') != std::string::npos && ved::lowerStringPropertyConversion(context, token, text, value)) {
    return value;
  }
  // A type name used as a value, unless a variable of the same simple name
  // shadows the type (a variable named like a class reads as the variable,
  // as the typer sees it; once its scope has ended the name is refused like
  // any other variable's).
  const bool variableShadowsType =
      context && text.find('.') == std::string::npos &&
      (context->isVariableDeclared(text) || generation.hasLocal(text) || generation.hasGlobal(text));
  // "Math.PI" passes the spelling test too, by its last segment. When dottedHeadIsType finds that
  // the head is a type, the name is left to the constant and member steps below.
  if (context && !variableShadowsType && ved::identifierLooksLikeTypeName(text) &&
      !(text.find('.') != std::string::npos && installedTyping().dottedHeadIsType(context, token, text))) {
    const std::string qualified = installedTyping().resolveTypeReference(context, token, text);
    if (!qualified.empty()) {
      std::string instance = ClassLoader::instantiateTypeName(qualified, context, token);
      return ved::lowerTypeValue(generation, instance.empty() ? qualified : instance, false);
    }
  }
  // Super: the same object as this.
  if (text == "super") {
    // The Context and the generator must both know "this": the first for its declaration, the
    // second for the local that is loaded.
    if (!context || !context->isVariableDeclared("this") || !generation.hasLocal("this")) {
      throw CompilerException(token, "Unknown identifier 'super'", CompilerException::TypeErrorKind);
    }
    return generation.emitLocalLoad(generation.lookupLocal("this"), false);
  }
  // Dotted names: Math.PI, Math.E and Math.TAU by name are constants;
  // every other dotted name is member access.
  if (text.starts_with("Math.") || text.starts_with("zolv.math.Math.")) {
    double constant = 0.0;
    // A name that is no constant falls through to member access.
    if (tryGetFloatingConstant(this, constant)) return makeILValue("double", doubleToIRConstantText(constant));
  }
  // Member access.
  if (text.find('.') != std::string::npos) {
    std::string staticType;
    // Every dotted name still unresolved ends here, so the steps below see simple names only.
    return emitMemberAccess(context, token, splitQualifiedName(text), staticType);
  }
  // Locals, members of this, globals.
  std::string declaredType;
  // Tried before functions, so a variable hides a function of the same name.
  if (resolveIdentifierValue(context, token, text, declaredType, value)) return value;
  // Functions used as values.
  if (context && context->isFunction(text)) return emitFunctionReferenceValue(context, token, text);
  if (context && context->hasFunctionInfo(text)) {
    throw CompilerException(token,
                            "Function reference '" + text +
                                "' requires explicit parameter types; untyped/generic functions cannot be used as "
                                "callback values",
                            CompilerException::TypeErrorKind);
  }
  // Members of this.
  if (context && context->isVariableDeclared("this")) {
    const std::string owner = context->variableType("this");
    const FieldInfo member = owner.empty() ? FieldInfo() : context->findField(owner, text);
    if (!owner.empty() && !member.type.empty()) {
      // The field may be inherited: owner is the class of this, declaring the class that declares
      // the field.
      const std::string declaring = declaringClassOf(context, owner, text);
      const bool isStatic = member.flag(FieldInfo::Static);
      // A "void" value stands for no receiver, as static fields need none.
      ILValue receiver = makeILValue("void", "");
      if (!isStatic) {
        if (!generation.hasLocal("this")) {
          throw CompilerException(token, "Invalid member access", CompilerException::TypeErrorKind);
        }
        receiver = generation.emitLocalLoad(generation.lookupLocal("this"), false);
      }
      return emitPropertyRead(declaring, text, member, isStatic, receiver, token, context, owner, false, !isStatic);
    }
  }
  // A static field by its simple name, in the order of the member table.
  if (context) {
    // With the dot in the suffix, "total" matches the key "Counter.total" but not
    // "Counter.subtotal". The length test below also requires a non-empty owner.
    const std::string suffix = "." + text;
    for (const auto &[key, member] : context->fieldTable()) {
      if (key.size() > suffix.size() && key.ends_with(suffix) && member.flag(FieldInfo::Static)) {
        const std::string owner = key.substr(0, key.size() - suffix.size());
        const std::string declaring = declaringClassOf(context, owner, text);
        // The first static match is taken, whichever class owns it, so the table's order decides
        // between equal names.
        return emitPropertyRead(declaring, text, member, true, makeILValue("void", ""), token, context, owner, false);
      }
    }
  }
  throwUnknownIdentifier(context, token, text, CompilerException::TypeErrorKind);
}

std::shared_ptr<ValueExpressionNode> makeValueNode(std::shared_ptr<Context> context, TokenPtr token) {
  return std::make_shared<ValueExpressionNode>(std::move(context), std::move(token));
}

bool isPlainStringLiteral(const ExpressionNode *node) {
  // The cast of a null node gives null, so null is answered with false.
  const auto *literal = dynamic_cast<const ValueExpressionNode *>(node);
  return literal != nullptr && literal->token && literal->token->type == TokenTypes::STRING &&
         !isFormattedStringLiteralToken(literal->token);
}

ILValue lowerReadOnlyTextArgument(const std::shared_ptr<ExpressionNode> &argument) {
  // The argument must not be null: it is dereferenced when it is no plain literal.
  if (!isPlainStringLiteral(argument.get())) return argument->generateILValue();
  // This hands out the shared constant without a copy, so the callee must neither change nor keep
  // it.
  return currentILGenContext().stringConstant(decodeStringLiteralText(argument->token));
}

ReadOnlyLiteralArgument::ReadOnlyLiteralArgument(const ExpressionNode *literal)
    : literal_(isPlainStringLiteral(literal) ? literal : nullptr), outer_(ved::innermostReadOnlyLiteral) {
  // A scope is pushed even when its literal_ is null. It then hides the outer scope, whose literal
  // cannot be taken until this one ends.
  ved::innermostReadOnlyLiteral = this;
}

// Scopes must end in reverse order of their creation and on the same thread, or the head would
// point to one already destroyed.
ReadOnlyLiteralArgument::~ReadOnlyLiteralArgument() { ved::innermostReadOnlyLiteral = outer_; }

std::string ReadOnlyLiteralArgument::text() const {
  return literal_ == nullptr ? std::string() : decodeStringLiteralText(literal_->token);
}

std::string ReadOnlyLiteralArgument::takePooled(const ValueExpressionNode *node, const std::string &pooled) {
  ReadOnlyLiteralArgument *innermost = ved::innermostReadOnlyLiteral;
  // Nodes are compared by identity, not by text: a second literal with the same characters does
  // not qualify.
  if (innermost == nullptr || innermost->literal_ == nullptr || innermost->literal_ != node) return {};
  // Recording the constant here tells the scope's holder that the literal was lowered without a
  // copy.
  innermost->value_ = pooled;
  return pooled;
}

} // namespace zolv::compiler
