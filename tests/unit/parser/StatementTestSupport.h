// Helpers of the block, statement and declaration tests: a statement dump of
// a whole tree, a dump of the classes, members and signatures that a parse
// registered in the Context, and a parse of a whole file.
//
// Statement dump: one line per statement, nested bodies indented by four
// spaces; expressions as describeTree writes them.
#pragma once

#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/BreakNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ContinueNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PassNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/ThrowNode.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "tests/unit/parser/ParserDoubles.h"
#include "tests/unit/parser/ParserTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zolv::compiler::test {

// The separator goes before every item except the first, so an empty list gives an empty string
// and a single item has no separator.
inline std::string joinTexts(const std::vector<std::string> &items, const char *separator = ", ") {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
  return out;
}

// A variadic parameter xs of type Int is written "xs... as Int"; positional and named variadics
// look alike here. The type and the default are left out when empty. A default is still a run of
// tokens, not a tree, so describeRun writes it.
inline std::string describeParameters(const std::vector<FunctionParam> &parameters) {
  std::vector<std::string> items;
  for (const FunctionParam &parameter : parameters) {
    std::string item = parameter.name;
    if (parameter.positionalVariadic || parameter.namedVariadic) item += "...";
    if (!parameter.type.empty()) item += " as " + parameter.type;
    if (!parameter.defaultValueTokens.empty()) item += " = " + describeRun(parameter.defaultValueTokens);
    items.push_back(item);
  }
  return "(" + joinTexts(items) + ")";
}

// An empty list gives nothing at all, not "<>", so a class or method without type parameters shows
// just its name. With them the text reads like "<T extends Base = Leaf, ...Rest>".
inline std::string describeGenerics(const std::vector<GenericTypeParam> &parameters) {
  if (parameters.empty()) return "";
  std::vector<std::string> items;
  for (const GenericTypeParam &parameter : parameters) {
    std::string item = (parameter.variadic ? "..." : "") + parameter.name;
    if (!parameter.constraint.empty()) item += " extends " + parameter.constraint;
    if (!parameter.defaultType.empty()) item += " = " + parameter.defaultType;
    items.push_back(item);
  }
  return "<" + joinTexts(items) + ">";
}

// Declared ahead because describeBody and describeStatements call each other.
inline void describeStatements(const std::shared_ptr<AbstractNode> &node, const std::string &indent, std::string &out);

// The children are written at exactly the indentation given; the caller decides whether they stand
// one level deeper.
inline void describeBody(const AbstractNode &node, const std::string &indent, std::string &out) {
  for (const auto &child : node.children) describeStatements(child, indent, out);
}

// Appends the node's lines to out. The first cast that succeeds decides the form and returns, so a
// node type derived from another one tested here has to be tested before its base.
inline void describeStatements(const std::shared_ptr<AbstractNode> &node, const std::string &indent, std::string &out) {
  const std::string inner = indent + "    ";
  // A null node gets a line of its own, so a gap in the tree shows up in the comparison.
  if (!node) {
    out += indent + "<null>\n";
    return;
  }
  // The file itself adds neither a line nor a level, so its top statements begin at the given
  // indentation.
  if (const auto *file = dynamic_cast<const FileNode *>(node.get())) {
    describeBody(*file, indent, out);
    return;
  }
  if (const auto *type = dynamic_cast<const ClassNode *>(node.get())) {
    // When both flags are set, interface wins over annotation.
    out += indent + (type->isInterface ? "interface " : type->isAnnotation ? "annotation " : "class ") + type->text +
           describeGenerics(type->genericParameters);
    if (!type->parentName.empty()) out += " extends " + type->parentName;
    if (!type->interfaces.empty()) out += " implements " + joinTexts(type->interfaces);
    if (!type->modifiers.empty()) out += " [" + joinTexts(type->modifiers, " ") + "]";
    out += "\n";
    describeBody(*type, inner, out);
    return;
  }
  if (const auto *field = dynamic_cast<const FieldNode *>(node.get())) {
    // The internal marker for an inferred type is written as "auto", so expected dumps do not
    // depend on its spelling. DeclarationNode is handled the same way below.
    out += indent + "field " + field->text + " as " + (field->type == autoTypedVariableMarker ? "auto" : field->type);
    if (!field->modifiers.empty()) out += " [" + joinTexts(field->modifiers, " ") + "]";
    if (!field->children.empty()) out += " = " + describeTree(field->children.front());
    out += "\n";
    return;
  }
  if (const auto *method = dynamic_cast<const MethodNode *>(node.get())) {
    out += indent + (method->isConstructor ? "constructor " : "method ") + method->text +
           describeGenerics(method->genericParameters) + describeParameters(method->parameters) + " -> " +
           method->returnType;
    if (!method->modifiers.empty()) out += " [" + joinTexts(method->modifiers, " ") + "]";
    // Index 1 is the ordinary case and stays unwritten; a method with index 2 ends in " #2".
    // Functions follow the same rule.
    if (method->duplicateIndex != 1) out += " #" + std::to_string(method->duplicateIndex);
    out += "\n";
    describeBody(*method, inner, out);
    return;
  }
  if (const auto *function = dynamic_cast<const FunctionNode *>(node.get())) {
    out += indent + "def " + function->text + describeGenerics(function->genericParameters) +
           describeParameters(function->parameters) + " -> " + function->returnType;
    if (function->duplicateIndex != 1) out += " #" + std::to_string(function->duplicateIndex);
    out += "\n";
    describeBody(*function, inner, out);
    return;
  }
  if (const auto *branch = dynamic_cast<const IfNode *>(node.get())) {
    out += indent + "if " + describeTree(branch->condition) + "\n";
    // The body is the first child. Its children are written directly, so the block that holds them
    // gets no "block" line; while loops do the same.
    describeBody(*branch->children.front(), inner, out);
    // An else branch that is itself an IfNode is written as elif at the same level. It is dumped
    // into rest at the current indentation, and the first indentation is cut off: at four spaces,
    // "    el" plus "if b" gives "    elif b". The lines after it keep their indentation, and a
    // longer chain repeats this by recursion.
    if (const auto *elif = dynamic_cast<const IfNode *>(branch->elseBranch.get())) {
      out += indent + "el";
      std::string rest;
      describeStatements(branch->elseBranch, indent, rest);
      out += rest.substr(indent.size());
      (void)elif;
    } else if (branch->elseBranch) {
      out += indent + "else\n";
      describeBody(*branch->elseBranch, inner, out);
    }
    return;
  }
  if (const auto *loop = dynamic_cast<const WhileNode *>(node.get())) {
    out += indent + "while " + describeTree(loop->condition) + "\n";
    describeBody(*loop->children.front(), inner, out);
    return;
  }
  if (const auto *declaration = dynamic_cast<const DeclarationNode *>(node.get())) {
    const std::string type = declaration->declaredType == autoTypedVariableMarker ? "auto" : declaration->declaredType;
    out += indent + "var " + declaration->text + " as " + type;
    if (!declaration->children.empty()) out += " = " + describeTree(declaration->children.front());
    out += "\n";
    return;
  }
  if (const auto *assignment = dynamic_cast<const AssignmentNode *>(node.get())) {
    // An assignment with text x, operator += and value 1 is written "x += 1"; the value is the
    // first child.
    out += indent + assignment->text + " " + assignment->operatorText + " " + describeTree(assignment->children.front()) +
           "\n";
    return;
  }
  if (dynamic_cast<const ReturnNode *>(node.get()) != nullptr) {
    // A return without a value has no children and is written without a trailing space.
    out += indent + "return" + (node->children.empty() ? "" : " " + describeTree(node->children.front())) + "\n";
    return;
  }
  if (dynamic_cast<const ThrowNode *>(node.get()) != nullptr) {
    out += indent + "throw " + describeTree(node->children.front()) + "\n";
    return;
  }
  if (dynamic_cast<const PassNode *>(node.get()) != nullptr) {
    out += indent + "pass\n";
    return;
  }
  if (dynamic_cast<const BreakNode *>(node.get()) != nullptr) {
    out += indent + "break\n";
    return;
  }
  if (dynamic_cast<const ContinueNode *>(node.get()) != nullptr) {
    out += indent + "continue\n";
    return;
  }
  // Reached for a block that stands as a statement of its own; bodies of branches and loops go
  // through describeBody instead.
  if (const auto *block = dynamic_cast<const BlockNode *>(node.get())) {
    out += indent + "block " + block->text + "\n";
    describeBody(*block, inner, out);
    return;
  }
  // What remains is written as an expression. A node type that describeTree does not know either
  // appears as its text with its children in braces, so it is not lost from the dump.
  out += indent + describeTree(node) + "\n";
}

inline std::string describeStatements(const std::shared_ptr<AbstractNode> &node) {
  std::string out;
  describeStatements(node, "", out);
  return out;
}

// A static method taking Int and String and returning Void gives "(Int, String) -> Void static #1"
// when its overload index is 1. Visibility is written as a number and only when it is not public,
// while the index is always written.
inline std::string describeMethodOverload(const MethodOverload &overload) {
  std::string out = "(" + joinTexts(overload.parameterTypes) + ") -> " + overload.returnType;
  if (overload.isStatic) out += " static";
  if (overload.isAbstract) out += " abstract";
  if (overload.isNative) out += " native";
  if (overload.visibility != VisibilityPublic) out += " visibility " + std::to_string(overload.visibility);
  return out + " #" + std::to_string(overload.overloadIndex);
}

// The classes of the tree with what the Context holds about their members.
inline void describeRegistrations(const std::shared_ptr<AbstractNode> &node, const Context &context, std::string &out) {
  for (const auto &child : node->children) {
    const auto type = std::dynamic_pointer_cast<ClassNode>(child);
    if (!type) continue;
    const std::string &name = type->text;
    // This line is answered by the enclosing Context that was passed in; the members below are
    // asked of the class's own Context.
    out += "class " + name + ": super " + context.superClassOf(name) +
           (context.isInterface(name) ? ", interface" : "") + (context.isFinalClass(name) ? ", final" : "") +
           (context.isKnownType(name) ? ", known" : "") + "\n";
    for (const ConstructorOverload &overload : type->context->constructorOverloads(name)) {
      out += "    constructor (" + joinTexts(overload.parameterTypes) + ") #" +
             std::to_string(overload.overloadIndex) + "\n";
    }
    std::vector<std::string> methodsSeen;
    for (const auto &member : type->children) {
      if (const auto field = std::dynamic_pointer_cast<FieldNode>(member)) {
        // The type, flags and visibility come from the Context, not from the node, so the dump
        // shows what was registered even where it differs from the tree.
        const FieldInfo info = type->context->findField(name, field->text);
        out += "    field " + field->text + " as " + info.type;
        for (std::size_t flag = 0; flag < FieldInfo::FlagCount; ++flag) {
          const auto which = static_cast<FieldInfo::Flag>(flag);
          // These three flags are left out to keep the dump short; their values cannot be checked
          // through it. The others are written by name, with the flag's number as the index into
          // the names.
          if (which == FieldInfo::Readable || which == FieldInfo::Writable || which == FieldInfo::Stored) continue;
          if (info.flag(which)) out += std::string(" ") + fieldInfoFlagNames()[flag];
        }
        if (info.visibility != VisibilityPublic) out += " visibility " + std::to_string(info.visibility);
        out += "\n";
        continue;
      }
      const auto method = std::dynamic_pointer_cast<MethodNode>(member);
      // Constructors were already written above from the registered overloads.
      if (!method || method->isConstructor) continue;
      // One query returns every overload of a name. Without this check, two overloads of add would
      // give four lines instead of two, as each node would list both.
      if (std::find(methodsSeen.begin(), methodsSeen.end(), method->text) != methodsSeen.end()) continue;
      methodsSeen.push_back(method->text);
      for (const MethodOverload &overload : type->context->methodOverloads(name, method->text)) {
        out += "    method " + method->text + describeMethodOverload(overload) + "\n";
      }
    }
    // Nested classes follow the members of their outer class without extra indentation, and the
    // class's own Context serves as their enclosing one.
    describeRegistrations(type, *type->context, out);
  }
}

// Starts from the root and its Context. Call it after parseFile, because it walks the classes that
// the parse put under the root.
inline std::string describeRegistrations(const TreeGenerator &parser) {
  std::string out;
  describeRegistrations(parser.root, *parser.root->context, out);
  for (const FunctionOverload &overload : parser.root->context->functionOverloads("main")) (void)overload;
  return out;
}

// Class-loader doubles that know the built-in types the sources use; the
// typing double answers the given expression types (see ParserDoubles).
inline void useBuiltinTypes(std::map<std::string, std::string> expressionTypes = {}) {
  // Starts from empty tables and replaces the current ones whole, so entries and failures set
  // earlier are gone and this thread's event log is emptied. Call it before the parse.
  testing::ParserDoubles doubles;
  doubles.expressionTypes = std::move(expressionTypes);
  // ensureClassLoaded answers false for names outside this list, so a test that needs another
  // loadable class has to set its own tables.
  doubles.loadableClasses = {"Int",  "Long",   "Double", "Float",     "Bool",    "Boolean", "String",
                             "Char", "Object", "Void",   "Exception", "Byte",    "Short"};
  testing::setParserDoubles(doubles);
}

// Parses the whole text; the error, if any.
inline std::optional<ParseError> parseFile(TreeGenerator &parser) {
  // Only a CompilerException becomes a result; another exception, such as the runtime_error from
  // sourceFileForClass, passes through to the test.
  return errorOf([&] { parser.generateTree(); });
}

inline std::optional<ParseError> fileError(const std::string &text, const std::string &name = "test.zv") {
  // The parser is built outside errorOf, so an exception thrown while building it is not returned
  // as a ParseError.
  auto parser = parserOver(text, name);
  return parseFile(*parser);
}

// Checks a parse outcome: accepted when the expected message is empty, else a
// syntax error with that message at that position. label names the case.
inline void expectSyntaxOutcome(const std::optional<ParseError> &error, const std::string &message,
                                const std::string &where, const std::string &label) {
  if (message.empty()) {
    EXPECT_FALSE(error.has_value()) << label << ": " << (error ? error->message : "");
    return;
  }
  // Returns after reporting, because the comparisons below read the error.
  if (!error) {
    ADD_FAILURE() << label << ": no error, expected \"" << message << "\"";
    return;
  }
  EXPECT_EQ(error->message, message) << label;
  EXPECT_EQ(error->where(), where) << label;
  EXPECT_EQ(error->kind, CompilerException::SyntaxErrorKind) << label;
}

} // namespace zolv::compiler::test
