// The source text of the class an enum is lowered to (a class extending
// Enum, one static read-only field per state bound by Enum.bind), written in
// one fixed format that the nested parser of TreeGenerator::parseEnum reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zolv::compiler {

class AnnotationNode;

struct EnumClassText {
  std::string name;
  std::string valueType;  // "Int" or "String"
  std::vector<std::string> modifiers;
  std::vector<std::shared_ptr<AnnotationNode>> annotations;
  // Each state's name and the literal its constructor call receives.
  std::vector<std::pair<std::string, std::string>> states;
  // The member lines: relative level and the line's tokens joined.
  std::vector<std::pair<std::int64_t, std::string>> memberLines;
  bool declaresValue = false;   // a member line declares the property "value"
  bool hasConstructor = false;  // a member line declares a constructor
};

// The class text, line by line as the format fixes it.
std::string writeEnumClassText(const EnumClassText &input);

} // namespace zolv::compiler
