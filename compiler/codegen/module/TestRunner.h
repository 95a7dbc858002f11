// The test runner of a unit: "__zolv_run_tests_" + module identifier, one
// function that runs every test class of the file in order (fixtures, tests,
// expected errors, time-outs), reports classes and tests to the runtime's test
// hooks, records failures and ends with a pending AssertionError naming their
// number when there was one. No loop: every class, fixture and test is
// unrolled at compile time.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class AnnotationNode;
class ClassNode;
class Context;
class FileNode;
class MethodNode;

namespace test_runner_messages {
inline constexpr std::string_view timeoutNotLiteral =
    "annotation argument 'timeout' must be a non-negative integer literal expressed in milliseconds";
inline constexpr std::string_view timeoutTooLarge = "annotation argument 'timeout' is too large";
inline constexpr std::string_view expectedIsString = "annotation argument 'expected' must be a Type, not a String";
inline constexpr std::string_view expectedNotException = "annotation argument 'expected' must be an exception type";
inline constexpr std::string_view unknownType = "Unknown type ";
inline constexpr std::string_view emptyConstructorRequired = "Test class requires empty constructor";
}  // namespace test_runner_messages

// The classes of the file that carry TestClass, with their nested classes
// right after them (pre-order); classes inside functions are not visited.
std::vector<std::shared_ptr<ClassNode>> collectTestClasses(const std::vector<std::shared_ptr<AbstractNode>> &children);

// The "timeout" argument in milliseconds, 0 when there is none; compile
// errors at the token for a value that is no integer literal or is above
// 9,223,372,036,854 (2^63 / 1,000,000).
std::uint64_t parseTestTimeoutAnnotation(const std::shared_ptr<AnnotationNode> &annotation, const TokenPtr &blame);

// The "expected" argument of a Test annotation, cleaned (backslashes and
// surrounding blanks removed, matching quotes peeled); empty when absent.
std::string readExpectedErrorText(const std::shared_ptr<AnnotationNode> &annotation, const MethodNode &method);
// The names an expected error is matched by: the text, its simple name, the
// resolved name and its simple name, each once.
std::vector<std::string> resolveExpectedErrorNames(const std::string &text, const std::shared_ptr<Context> &context,
                                                   const MethodNode &method);

// The fixture rules: no parameters, result Void, static where required.
void validateTestFixtureMethod(const MethodNode &method, std::string_view annotationName, bool requireStatic);

// The symbol the method is defined under (the one owner prefix of every
// member symbol, so nested classes link).
std::string testMethodSymbol(const ClassNode &classNode, const MethodNode &method);

// Writes the runner; true when the file has test classes (the entry
// function then calls it).
bool writeTestRunner(std::ostream &out, const FileNode &file);

} // namespace zolv::compiler
