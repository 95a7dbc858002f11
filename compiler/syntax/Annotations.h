// Annotations and the questions asked of them: whether a list names an
// annotation, the entity-relationship and IdClass annotations, the targets an
// annotation type allows, the literal type and token kind of an argument, and
// whether a value type suits a declared element type. The argument list is
// read by TreeGenerator::parseAnnotationArguments.
#pragma once

#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AnnotationNode;
class Context;

using AnnotationList = std::vector<std::shared_ptr<AnnotationNode>>;

// The annotation's text is the name, or its part after the last '.' is.
bool annotationHasName(const AnnotationNode &annotation, std::string_view name);
// Some annotation of the list has the name (empty entries are passed over).
bool hasAnnotationNamed(const AnnotationList &annotations, std::string_view name);
// The targets its "Target" annotations give an annotation type: each value's
// part after its last '.', trimmed, once each, in order.
std::vector<std::string> annotationTargetNames(const AnnotationList &annotations);
// The type of an argument's literal value: Int, Double, Char, CodeUnit,
// String, Boolean; empty for anything else and for a missing annotation.
std::string literalTypeOfToken(const std::shared_ptr<AnnotationNode> &annotation, const std::string &argument);
// The kind of the first token of an argument's value; NONE when absent.
TokenTypes annotationArgumentKind(const AnnotationNode &annotation, const std::string &argument);
// Whether a value of the value type suits the declared type: both numeric,
// the same simple name, or assignable in the Context; true for an empty value type.
bool numericSuffixType(const std::string &declaredType, const std::string &valueType,
                       const std::shared_ptr<Context> &context);

} // namespace zolv::compiler
