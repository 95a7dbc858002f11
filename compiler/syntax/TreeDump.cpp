/*
 * Turns parser results into plain text by walking the nodes recursively and appending to an output
 * string. Statement dumping runs through one dispatcher that tests the node's dynamic type, writes
 * its line and hands child lists back to itself, usually one indent deeper; a node it does not
 * recognise is written as an expression. Expression dumping goes through describeTree, which adds
 * the annotator's suffix and recurses for operands, so nested expressions are annotated too. The
 * registrations dump takes names and order from the class nodes but asks their Context for the
 * facts. The only state kept between calls is the thread's installed annotator, which
 * ExpressionAnnotation sets and restores.
 */
#include "compiler/syntax/TreeDump.h"

#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/declarations/IndexedAssignmentNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/CallableExpressionNode.h"
#include "compiler/codegen/nodes/ConditionalExpressionNode.h"
#include "compiler/codegen/nodes/FunctionParam.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"
#include "compiler/codegen/nodes/OperatorExpressionNode.h"
#include "compiler/codegen/nodes/SingleEvaluationExpressionNode.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/AssertNode.h"
#include "compiler/codegen/statements/BlockNode.h"
#include "compiler/codegen/statements/BreakNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ContinueNode.h"
#include "compiler/codegen/statements/FieldNode.h"
#include "compiler/codegen/statements/ForNode.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/IfNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/codegen/statements/PassNode.h"
#include "compiler/codegen/statements/PropertyNode.h"
#include "compiler/codegen/statements/ReturnNode.h"
#include "compiler/codegen/statements/ThrowNode.h"
#include "compiler/codegen/statements/TryCatchNode.h"
#include "compiler/codegen/statements/WhileNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/syntax/TreeGenerator.h"

#include <algorithm>

namespace zolv::compiler {

namespace tree_dump_detail {

// The auto-typed marker reads "auto".
std::string shownType(const std::string &type) { return type == autoTypedVariableMarker ? "auto" : type; }

// Declared ahead because it and body call each other.
void statements(const std::shared_ptr<AbstractNode> &node, const std::string &indent, std::string &out);

// Prints the children in order but nothing for the node itself, so the caller writes any header
// line first. A null child still shows up, as a "<null>" line.
void body(const AbstractNode &node, const std::string &indent, std::string &out) {
  for (const auto &child : node.children) statements(child, indent, out);
}

// One statement line without indent or line end (for resources).
std::string statementLine(const std::shared_ptr<AbstractNode> &node) {
  std::string out;
  statements(node, "", out);
  // Drops only the final line feed; a node that prints several lines keeps the ones between them.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Builds the loop header without its body. "!" marks a variable whose type was written in the
// source: an explicit int counter from 0 to 10 by 2 reads "for i as int! = 0 to 10 step 2".
std::string describeFor(const ForNode &loop) {
  std::vector<std::string> variables;
  for (const ForLoopVariable &variable : loop.loopVariables) {
    variables.push_back(variable.name + " as " + shownType(variable.type) + (variable.hasExplicitType ? "!" : ""));
  }
  std::string out = "for " + joinTexts(variables);
  // A for-in loop ends here, so its range fields are never read.
  if (loop.isForIn) return out + " in " + describeTree(loop.iterable);
  out += " = " + describeTree(loop.rangeStart) + " to " + describeTree(loop.rangeEnd);
  // The step is optional and left out when absent, whereas a missing start or end reads "<null>".
  if (loop.rangeStep) out += " step " + describeTree(loop.rangeStep);
  return out;
}

// Writes the parts in a fixed order: resources, try body, catches, finally. Resources sit at the
// body's indent, and the word "resource" sets them apart from its statements.
void describeTry(const TryCatchNode &node, const std::string &indent, std::string &out) {
  const std::string inner = indent + "    ";
  out += indent + "try\n";
  for (const TryResource &resource : node.resources) {
    out += inner + "resource " + shownType(resource.typeName) + ": " + statementLine(resource.declaration) + "\n";
  }
  if (node.tryBlock) body(*node.tryBlock, inner, out);
  for (const CatchClause &clause : node.catches) {
    // Without a variable name the line holds just the type: "catch T" instead of "catch e as T".
    out += indent + "catch " + (clause.variableName.empty() ? "" : clause.variableName + " as ") + clause.exceptionType +
           "\n";
    if (clause.block) body(*clause.block, inner, out);
  }
  if (node.finallyBlock) {
    out += indent + "finally\n";
    body(*node.finallyBlock, inner, out);
  }
}

// Covers both the index and the slice form. Absent slice bounds leave their place empty but keep
// the colon, so a slice with only a step of 2 reads "a[::2]" and one with no bounds at all reads
// "a[:]".
std::string describeIndexedAssignment(const IndexedAssignmentNode &node) {
  std::string out = describeTree(node.targetExpression) + "[";
  if (node.isSlice) {
    out += (node.sliceStart ? describeTree(node.sliceStart) : "") + ":" +
           (node.sliceStop ? describeTree(node.sliceStop) : "");
    if (node.sliceStep) out += ":" + describeTree(node.sliceStep);
  } else {
    out += describeTree(node.indexExpression);
  }
  return out + "] " + node.operatorText + " " + (node.children.empty() ? "<none>" : describeTree(node.children.front()));
}

// "@Name(key = value, ...)" with the decoded value texts; "@Name" without arguments.
std::string describeAnnotation(const AnnotationNode &annotation) {
  std::string out = "@" + annotation.text;
  if (annotation.argumentValues.empty()) return out;
  std::vector<std::string> arguments;
  for (const auto &[name, value] : annotation.argumentValues) arguments.push_back(name + " = " + value);
  return out + "(" + joinTexts(arguments) + ")";
}

void annotationLines(const std::vector<std::shared_ptr<AnnotationNode>> &annotations, const std::string &indent,
                     std::string &out) {
  for (const auto &annotation : annotations) {
    // Null entries are skipped without a trace, unlike null statements.
    if (annotation) out += indent + describeAnnotation(*annotation) + "\n";
  }
}

// Type, flags and accessor bodies come from the node itself; the property line in registrations
// shows what the Context recorded instead.
void describeProperty(const PropertyNode &property, const std::string &indent, std::string &out) {
  const std::string inner = indent + "    ";
  annotationLines(property.annotations, indent, out);
  out += indent + "property " + property.text + " as " + shownType(property.type);
  if (!property.modifiers.empty()) out += " [" + joinTexts(property.modifiers, " ") + "]";
  std::vector<std::string> flags;
  if (property.hasGetter) flags.emplace_back("readable");
  if (property.hasSetter) flags.emplace_back("writable");
  if (property.isAutoImplemented) flags.emplace_back("auto");
  // The braces are written even when no flag is set, giving "{}".
  out += " {" + joinTexts(flags) + "}\n";
  if (property.getterBody) {
    out += inner + "get\n";
    // Accessor statements go two levels below the property line, because "get" and "set" take the
    // level between.
    body(*property.getterBody, inner + "    ", out);
  }
  if (property.setterBody) {
    out += inner + "set\n";
    body(*property.setterBody, inner + "    ", out);
  }
}

// Writes one statement and whatever is nested in it, each line ending in a line feed. The first
// matching cast wins, and dynamic_cast also accepts derived classes, so a node type deriving from
// another one tested here must be tested before its base.
void statements(const std::shared_ptr<AbstractNode> &node, const std::string &indent, std::string &out) {
  const std::string inner = indent + "    ";
  if (!node) {
    out += indent + "<null>\n";
    return;
  }
  if (const auto *file = dynamic_cast<const FileNode *>(node.get())) {
    // A file has no line of its own, so its statements stay at the caller's indent.
    body(*file, indent, out);
    return;
  }
  if (const auto *type = dynamic_cast<const ClassNode *>(node.get())) {
    annotationLines(type->annotations, indent, out);
    // The interface flag is tested first, so a type with both flags set reads "interface".
    out += indent + (type->isInterface ? "interface " : type->isAnnotation ? "annotation " : "class ") + type->text +
           describeGenerics(type->genericParameters);
    if (!type->parentName.empty()) out += " extends " + type->parentName;
    if (!type->interfaces.empty()) out += " implements " + joinTexts(type->interfaces);
    if (!type->modifiers.empty()) out += " [" + joinTexts(type->modifiers, " ") + "]";
    out += "\n";
    body(*type, inner, out);
    return;
  }
  if (const auto *field = dynamic_cast<const FieldNode *>(node.get())) {
    annotationLines(field->annotations, indent, out);
    out += indent + "field " + field->text + " as " + shownType(field->type);
    if (!field->modifiers.empty()) out += " [" + joinTexts(field->modifiers, " ") + "]";
    if (field->initializer) out += " = " + describeTree(field->initializer);
    out += "\n";
    return;
  }
  if (const auto *property = dynamic_cast<const PropertyNode *>(node.get())) {
    describeProperty(*property, indent, out);
    return;
  }
  if (const auto *method = dynamic_cast<const MethodNode *>(node.get())) {
    annotationLines(method->annotations, indent, out);
    out += indent + (method->isConstructor ? "constructor " : "method ") + method->text +
           describeGenerics(method->genericParameters) + describeParameters(method->parameters) + " -> " +
           method->returnType;
    if (!method->modifiers.empty()) out += " [" + joinTexts(method->modifiers, " ") + "]";
    // Index 1 is the ordinary case and is not shown; a method with index 2 ends in " #2".
    if (method->duplicateIndex != 1) out += " #" + std::to_string(method->duplicateIndex);
    out += "\n";
    body(*method, inner, out);
    return;
  }
  if (const auto *function = dynamic_cast<const FunctionNode *>(node.get())) {
    out += indent + "def " + function->text + describeGenerics(function->genericParameters) +
           describeParameters(function->parameters) + " -> " + function->returnType;
    if (function->duplicateIndex != 1) out += " #" + std::to_string(function->duplicateIndex);
    out += "\n";
    body(*function, inner, out);
    return;
  }
  // Prints the whole chain at one indent. Source "if a, elif b, else" is stored as an IfNode whose
  // else branch is another IfNode; the loop writes "if a", moves to the inner node, writes "elif
  // b", and stops there because that else branch is not an IfNode.
  if (const auto *branch = dynamic_cast<const IfNode *>(node.get())) {
    // An elif chain is walked in a loop: one "elif" line per link.
    const IfNode *link = branch;
    const char *word = "if ";
    for (;;) {
      out += indent + word + describeTree(link->condition) + "\n";
      // The branch body is the first child, and its children are printed rather than the child
      // itself, so no "block" line appears. A missing or null body prints nothing.
      if (!link->children.empty() && link->children.front()) body(*link->children.front(), inner, out);
      // Casting a null else branch yields null as well, so this one test ends the loop both for a
      // plain else and for none.
      const auto *next = dynamic_cast<const IfNode *>(link->elseBranch.get());
      if (next == nullptr) break;
      link = next;
      word = "elif ";
    }
    // Here link is the last IfNode of the chain, the only one whose else branch can be a plain
    // else body.
    if (link->elseBranch) {
      out += indent + "else\n";
      body(*link->elseBranch, inner, out);
    }
    return;
  }
  if (const auto *loop = dynamic_cast<const WhileNode *>(node.get())) {
    out += indent + "while " + describeTree(loop->condition) + "\n";
    if (!loop->children.empty() && loop->children.front()) body(*loop->children.front(), inner, out);
    return;
  }
  if (const auto *loop = dynamic_cast<const ForNode *>(node.get())) {
    out += indent + describeFor(*loop) + "\n";
    // Unlike if and while, which print the children of their first child, this prints the loop's
    // own children.
    body(*loop, inner, out);
    return;
  }
  if (const auto *guarded = dynamic_cast<const TryCatchNode *>(node.get())) {
    describeTry(*guarded, indent, out);
    return;
  }
  if (const auto *check = dynamic_cast<const AssertNode *>(node.get())) {
    out += indent + "assert";
    // A space precedes the first operand and a comma each later one, so two operands read "assert
    // a, b".
    for (std::size_t i = 0; i < check->children.size(); ++i) out += (i ? ", " : " ") + describeTree(check->children[i]);
    if (!check->sourceText.empty()) out += " <<" + check->sourceText + ">>";
    out += "\n";
    return;
  }
  if (const auto *indexed = dynamic_cast<const IndexedAssignmentNode *>(node.get())) {
    out += indent + describeIndexedAssignment(*indexed) + "\n";
    return;
  }
  if (const auto *declaration = dynamic_cast<const DeclarationNode *>(node.get())) {
    out += indent + "var " + declaration->text;
    if (!declaration->declaredType.empty()) out += " as " + shownType(declaration->declaredType);
    if (!declaration->children.empty()) out += " = " + describeTree(declaration->children.front());
    out += "\n";
    return;
  }
  if (const auto *assignment = dynamic_cast<const AssignmentNode *>(node.get())) {
    // The operator text is written as stored, so compound assignments stay distinct from plain
    // ones.
    out += indent + assignment->text + " " + assignment->operatorText + " " +
           (assignment->children.empty() ? "<none>" : describeTree(assignment->children.front())) + "\n";
    return;
  }
  if (dynamic_cast<const ReturnNode *>(node.get()) != nullptr) {
    out += indent + "return" + (node->children.empty() ? "" : " " + describeTree(node->children.front())) + "\n";
    return;
  }
  if (dynamic_cast<const ThrowNode *>(node.get()) != nullptr) {
    out += indent + "throw " + (node->children.empty() ? "<none>" : describeTree(node->children.front())) + "\n";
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
  if (const auto *block = dynamic_cast<const BlockNode *>(node.get())) {
    // A block reached as a statement gets its own line with the node's text, and its children go
    // one level deeper.
    out += indent + "block " + block->text + "\n";
    body(*block, inner, out);
    return;
  }
  // Anything not matched above is taken as an expression statement. describeTree has a fallback of
  // its own, so an unfamiliar node type still produces a line.
  out += indent + describeTree(node) + "\n";
}

// Lists the classes directly below node. The given context, the one enclosing them, answers
// questions about the class itself, while the class's own context answers those about its members.
// Both node and each class's context must be non-null, since they are dereferenced without a test.
void registrations(const std::shared_ptr<AbstractNode> &node, const Context &context, std::string &out) {
  for (const auto &child : node->children) {
    const auto type = std::dynamic_pointer_cast<ClassNode>(child);
    if (!type) continue;
    const std::string &name = type->text;
    out += "class " + name + ": super " + context.superClassOf(name) +
           (context.isInterface(name) ? ", interface" : "") + (context.isFinalClass(name) ? ", final" : "") +
           (context.isKnownType(name) ? ", known" : "") + "\n";
    // Constructors are listed from the Context's overloads, not from the method nodes, which is
    // why the member loop below skips constructor nodes.
    for (const ConstructorOverload &overload : type->context->constructorOverloads(name)) {
      out += "    constructor (" + joinTexts(overload.parameterTypes) + ") #" +
             std::to_string(overload.overloadIndex) + "\n";
    }
    // Names whose overloads are already printed. Two methods named f are two nodes, yet each
    // lookup returns the overloads of the name; without this list both nodes would print the same
    // set.
    std::vector<std::string> methodsSeen;
    for (const auto &member : type->children) {
      if (const auto field = std::dynamic_pointer_cast<FieldNode>(member)) {
        // The type, flags and visibility shown are the registered ones, so the line can differ
        // from the field's line in the statement dump.
        const FieldInfo info = type->context->findField(name, field->text);
        out += "    field " + field->text + " as " + info.type;
        for (std::size_t flag = 0; flag < FieldInfo::FlagCount; ++flag) {
          const auto which = static_cast<FieldInfo::Flag>(flag);
          // These three flags are left out for fields, though the property line below does show
          // them when set.
          if (which == FieldInfo::Readable || which == FieldInfo::Writable || which == FieldInfo::Stored) continue;
          if (info.flag(which)) out += std::string(" ") + fieldInfoFlagNames()[flag];
        }
        // Public visibility is implied by saying nothing; other levels appear as their number.
        if (info.visibility != VisibilityPublic) out += " visibility " + std::to_string(info.visibility);
        out += "\n";
        continue;
      }
      if (const auto property = std::dynamic_pointer_cast<PropertyNode>(member)) {
        const FieldInfo info = type->context->findField(name, property->text);
        out += "    property " + property->text + " as " + info.type;
        for (std::size_t flag = 0; flag < FieldInfo::FlagCount; ++flag) {
          // The line already begins with "property", so repeating that flag would add nothing.
          if (static_cast<FieldInfo::Flag>(flag) == FieldInfo::Property) continue;
          if (info.flag(static_cast<FieldInfo::Flag>(flag))) out += std::string(" ") + fieldInfoFlagNames()[flag];
        }
        if (info.visibility != VisibilityPublic) out += " visibility " + std::to_string(info.visibility);
        out += "\n";
        continue;
      }
      const auto method = std::dynamic_pointer_cast<MethodNode>(member);
      if (!method || method->isConstructor) continue;
      if (std::find(methodsSeen.begin(), methodsSeen.end(), method->text) != methodsSeen.end()) continue;
      methodsSeen.push_back(method->text);
      for (const MethodOverload &overload : type->context->methodOverloads(name, method->text)) {
        out += "    method " + method->text + describeMethodOverload(overload) + "\n";
      }
    }
    // Nested classes follow their outer class's members, with the outer class's context now the
    // enclosing one. No indent is passed on, so they start at the left margin too.
    registrations(type, *type->context, out);
  }
}

} // namespace tree_dump_detail

// The cases are tried in order and the first match decides, so a token flagged as a call gets its
// count even when it would also fit a later case.
std::string describeToken(const Token &token) {
  if (const auto *binding = dynamic_cast<const ComprehensionBindingToken *>(&token)) {
    std::string out = "bind[";
    for (std::size_t i = 0; i < binding->bindings.size(); ++i) out += (i ? "," : "") + binding->bindings[i]->text;
    return out + "]";
  }
  // Keeps "i++" and "++i" apart: the postfix token reads "++:post", the prefix one plain "++".
  if (token.type == TokenTypes::OPERATOR && (token.text == "++" || token.text == "--") && token.isPostfix) {
    return token.text + ":post";
  }
  // Appends the argument count, which a flat run cannot show otherwise: a call of f with two
  // arguments reads "f/2".
  if (token.isCall || (token.type == TokenTypes::OPERATOR && token.text == "[]")) {
    return token.text + "/" + std::to_string(token.argumentCount);
  }
  // An empty string literal would otherwise be invisible between the spaces of a run.
  if (token.type == TokenTypes::STRING && token.text.empty()) return "<empty>";
  return token.text;
}

std::string describeRun(const TokenRun &run) {
  std::string out;
  for (const TokenPtr &token : run) {
    // The space depends on the text so far, so leading tokens that yield no text leave no blank at
    // the start.
    if (!out.empty()) out += ' ';
    out += token ? describeToken(*token) : "<null>";
  }
  return out;
}

namespace tree_dump_detail {

// Each thread has its own slot, initially null. It is returned by reference so that the guard can
// both read and replace it.
ExpressionAnnotator &installedAnnotator() {
  thread_local ExpressionAnnotator annotator = nullptr;
  return annotator;
}

// Declared ahead because describeTree calls it and it calls describeTree for each operand.
std::string describeTreeText(const std::shared_ptr<AbstractNode> &node);

}  // namespace tree_dump_detail

// The initializer saves the current annotator before the body replaces it. Passing null turns
// annotation off for the guard's lifetime.
ExpressionAnnotation::ExpressionAnnotation(ExpressionAnnotator annotator)
    : previous_(tree_dump_detail::installedAnnotator()) {
  tree_dump_detail::installedAnnotator() = annotator;
}

// Guards must end on the thread that created them and in reverse order of creation; otherwise a
// stale annotator is put back.
ExpressionAnnotation::~ExpressionAnnotation() { tree_dump_detail::installedAnnotator() = previous_; }

// Adds the annotator's text after the plain form. With an annotator that answers "int" for
// everything, a + 1 reads "(+ a:int 1:int):int".
std::string describeTree(const std::shared_ptr<AbstractNode> &node) {
  std::string text = tree_dump_detail::describeTreeText(node);
  const ExpressionAnnotator annotator = tree_dump_detail::installedAnnotator();
  // A null node fails the cast, so the annotator never receives one and "<null>" stays without a
  // suffix.
  if (annotator != nullptr && std::dynamic_pointer_cast<ExpressionNode>(node)) text += ":" + annotator(node);
  return text;
}

std::string tree_dump_detail::describeTreeText(const std::shared_ptr<AbstractNode> &node) {
  if (!node) return "<null>";
  // Goes through describeTree, not describeTreeText, so that each child gets its own annotation.
  auto joined = [&](const char *separator) {
    std::string out;
    for (std::size_t i = 0; i < node->children.size(); ++i) {
      if (i != 0) out += separator;
      out += describeTree(node->children[i]);
    }
    return out;
  };
  if (dynamic_cast<const CallableExpressionNode *>(node.get()) != nullptr) {
    std::string name = node->text;
    if (const auto *lambda = dynamic_cast<const LambdaExpressionToken *>(node->token.get())) {
      // The bracketed part appears once the return type or at least one parameter type is
      // declared. Undeclared types then stay blank in their position: an untyped first parameter,
      // an int second and no return type give "[,int->]".
      bool declared = !lambda->returnType.empty();
      for (const std::string &type : lambda->parameterTypes) declared = declared || !type.empty();
      if (declared) {
        name += "[";
        for (std::size_t i = 0; i < lambda->parameterTypes.size(); ++i) {
          name += (i ? "," : "") + lambda->parameterTypes[i];
        }
        name += "->" + lambda->returnType + "]";
      }
    }
    return name + "(" + joined(", ") + ")";
  }
  if (dynamic_cast<const ConditionalExpressionNode *>(node.get()) != nullptr) return "(?: " + joined(" ") + ")";
  if (const auto *once = dynamic_cast<const SingleEvaluationExpressionNode *>(node.get())) {
    // The operand is read from its own field, not from the children.
    return "(once " + describeTree(once->operand) + ")";
  }
  if (dynamic_cast<const OperatorExpressionNode *>(node.get()) != nullptr) {
    // The postfix mark lives on the token, so an operator node without a token is shown as prefix.
    const bool postfix = node->token && node->token->isPostfix && (node->text == "++" || node->text == "--");
    return "(" + node->text + (postfix ? ":post" : "") + " " + joined(" ") + ")";
  }
  if (dynamic_cast<const ValueExpressionNode *>(node.get()) != nullptr) {
    // Going through the token keeps its special forms, such as "<empty>" for an empty string; the
    // node's text serves only when there is no token.
    return node->token ? describeToken(*node->token) : node->text;
  }
  // Node types without a notation of their own show their text with the children in braces.
  return node->text + "{" + joined("; ") + "}";
}

// Empty items keep their place: "a", "" and "b" give "a, , b". An empty list gives an empty
// string.
std::string joinTexts(const std::vector<std::string> &items, const char *separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
  return out;
}

std::string describeParameters(const std::vector<FunctionParam> &parameters) {
  std::vector<std::string> items;
  for (const FunctionParam &parameter : parameters) {
    std::string item;
    for (const auto &annotation : parameter.annotations) {
      if (annotation) item += tree_dump_detail::describeAnnotation(*annotation) + " ";
    }
    item += parameter.name;
    // Positional and named variadics share the same mark, so the text does not tell them apart.
    if (parameter.positionalVariadic || parameter.namedVariadic) item += "...";
    if (!parameter.type.empty()) item += " as " + parameter.type;
    // The default is held as tokens rather than a tree, so it appears in the run form, where a
    // call reads as name and argument count.
    if (!parameter.defaultValueTokens.empty()) item += " = " + describeRun(parameter.defaultValueTokens);
    items.push_back(item);
  }
  return "(" + joinTexts(items) + ")";
}

std::string describeGenerics(const std::vector<GenericTypeParam> &parameters) {
  if (parameters.empty()) return "";
  std::vector<std::string> items;
  for (const GenericTypeParam &parameter : parameters) {
    // The dots stand before the name here, but after it for a variadic function parameter.
    std::string item = (parameter.variadic ? "..." : "") + parameter.name;
    if (!parameter.constraint.empty()) item += " extends " + parameter.constraint;
    if (!parameter.defaultType.empty()) item += " = " + parameter.defaultType;
    items.push_back(item);
  }
  return "<" + joinTexts(items) + ">";
}

// An overload taking int and String, static, public and with index 1, reads "(int, String) -> R
// static #1". The index is always written, unlike the duplicate index in the statement dump, which
// is hidden when it is 1.
std::string describeMethodOverload(const MethodOverload &overload) {
  std::string out = "(" + joinTexts(overload.parameterTypes) + ") -> " + overload.returnType;
  if (overload.isStatic) out += " static";
  if (overload.isAbstract) out += " abstract";
  if (overload.isNative) out += " native";
  if (overload.visibility != VisibilityPublic) out += " visibility " + std::to_string(overload.visibility);
  return out + " #" + std::to_string(overload.overloadIndex);
}

std::string describeStatements(const std::shared_ptr<AbstractNode> &node) {
  std::string out;
  // The empty indent puts the given node at the left margin; a null node gives the single line
  // "<null>".
  tree_dump_detail::statements(node, "", out);
  return out;
}

std::string describeRegistrations(const TreeGenerator &parser) {
  std::string out;
  // A parser without a root or root context gives an empty text. This test also meets the non-null
  // needs of the first registrations call.
  if (parser.root && parser.root->context) tree_dump_detail::registrations(parser.root, *parser.root->context, out);
  return out;
}

} // namespace zolv::compiler
