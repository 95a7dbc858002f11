// ClassNode: one type declaration (class, interface or annotation type).
// Children: the member nodes in source order. Text: the simple name of a
// top-level type ("Expected$Simple" for a file-private type whose name
// differs from the one its file expects); for a nested type the enclosing
// type's text, "." and the simple name. The package is never in the text.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/codegen/nodes/GenericTypeParam.h"

#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AnnotationNode;
class MethodNode;
class PropertyNode;

class ClassNode : public AbstractNode {
public:
  // Copies every argument into its field; declares nothing in the Context.
  ClassNode(std::string classText, std::string simpleName, std::string package, std::string parentName,
            std::vector<std::string> interfaces, std::vector<GenericTypeParam> genericParameters, bool isInterface,
            bool isAnnotation, bool isNested, bool isFilePrivate, std::vector<std::string> modifiers,
            std::vector<std::shared_ptr<AnnotationNode>> annotations, std::shared_ptr<Context> context,
            TokenPtr token);
  ~ClassNode() override;

  std::shared_ptr<AbstractNode> foldConstants() override;  // foldChildStatements
  // The class's IR driver.
  void generateILCode(std::ostream &out) override;

  const std::string &getName() const { return simpleName; }
  // The generic parameters' names in order; empty for a non-generic class.
  std::vector<std::string> genericParameterNames() const;

  std::string simpleName;
  std::string package;
  std::string parentName;  // "Object" by default; empty for an interface
  std::vector<std::string> interfaces;
  std::vector<GenericTypeParam> genericParameters;
  std::vector<std::string> modifiers;
  std::vector<std::shared_ptr<AnnotationNode>> annotations;
  bool isInterface = false;
  bool isAnnotation = false;
  bool isNested = false;
  bool isFilePrivate = false;
};

// The first annotation matching the name decides: true when its "timeout"
// argument, without blanks, tabs, "L", "U", "l", "u" and "_", is neither
// empty nor "0".
bool hasTimeoutAnnotation(const std::vector<std::shared_ptr<AnnotationNode>> &annotations, std::string_view name);

// True when a child is a MethodNode with a "Test" time-out.
bool hasTimedTestMethod(const std::vector<std::shared_ptr<AbstractNode>> &children);

// True when an annotation of the property matches the name; false for null.
bool propertyHasAnnotation(const std::shared_ptr<PropertyNode> &property, std::string_view name);
// Annotated OneToOne, OneToMany, ManyToOne or ManyToMany.
bool isEntityRelationshipProperty(const std::shared_ptr<PropertyNode> &property);
bool isEntityRelationshipProperty(const PropertyNode &property);

// True when a top-level statement of the constructor's body is an expression
// whose token text is "super".
bool constructorCallsSuper(const std::shared_ptr<MethodNode> &constructor);

// True when the first top-level statement is a call (call marker set) of
// "this".
bool constructorDelegatesToThis(const std::shared_ptr<MethodNode> &constructor);

} // namespace zolv::compiler
