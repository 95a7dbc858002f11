#include "compiler/codegen/module/TestRunner.h"

#include "compiler/base/CompilerException.h"
#include "compiler/codegen/expressions/NumericLiteralText.h"
#include "compiler/codegen/ir/ILGenContext.h"
#include "compiler/codegen/module/DeclarationCollection.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/statements/AnnotationNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ClassSymbols.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/sources/ClassLoader.h"

#include <algorithm>
#include <ostream>

namespace zolv::compiler {

namespace testrunner {

// 2^63 / 1,000,000, rounded down: the largest time-out that the runtime can
// turn into nanoseconds.
constexpr std::uint64_t kLargestTimeoutMillis = 9'223'372'036'854;

[[noreturn]] void fail(const TokenPtr &token, std::string message) {
  throw CompilerException(token, std::move(message), CompilerException::TypeErrorKind);
}

bool isStatic(const MethodNode &method) {
  return std::find(method.modifiers.begin(), method.modifiers.end(), "static") != method.modifiers.end();
}

// The part before the first '<', and of that the part after the last '.'.
std::string simpleNameOf(std::string_view name) {
  name = name.substr(0, name.find('<'));
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

// The class as its source names it: a file-private class without the
// "file$" its node text carries ("CalcTests", "CalcTests.Inner").
std::string declaredClassName(const ClassNode &classNode) {
  const std::size_t mark = classNode.text.find('$');
  return mark == std::string::npos ? classNode.text : classNode.text.substr(mark + 1);
}

std::string sourceNameOf(const TokenPtr &token) {
  return token && token->sourceName ? *token->sourceName : std::string("<unknown>");
}
std::string lineOf(const TokenPtr &token) { return std::to_string(token ? token->line : 0); }
std::string columnOf(const TokenPtr &token) { return std::to_string(token ? token->column : 0); }

// What the runner knows of one test class.
struct TestClassPlan {
  std::shared_ptr<ClassNode> node;
  std::string name;         // as declared: messages and hooks
  std::string runtimeName;  // the type record's key: allocation and constructors
  std::string package;
  std::uint64_t timeoutMillis = 0;
  std::vector<std::shared_ptr<MethodNode>> beforeClass, before, tests, after, afterClass;
  bool needsInstance = false;
};

TestClassPlan planTestClass(const std::shared_ptr<ClassNode> &classNode, const std::shared_ptr<Context> &file) {
  TestClassPlan plan;
  plan.node = classNode;
  plan.name = declaredClassName(*classNode);
  plan.runtimeName = qualifiedClassName(*classNode);
  plan.package = file ? file->packageOfType(plan.runtimeName) : classNode->package;
  if (plan.package.empty()) plan.package = classNode->package;
  plan.timeoutMillis = parseTestTimeoutAnnotation(findAnnotation(classNode->annotations, "TestClass"), classNode->token);
  // The first matching rule wins.
  for (const auto &child : classNode->children) {
    const auto method = std::dynamic_pointer_cast<MethodNode>(child);
    if (!method || method->isConstructor) continue;
    const auto &annotations = method->annotations;
    const bool instance = !isStatic(*method);
    if (findAnnotation(annotations, "BeforeClass")) {
      validateTestFixtureMethod(*method, "BeforeClass", true);
      plan.beforeClass.push_back(method);
    } else if (findAnnotation(annotations, "Before")) {
      validateTestFixtureMethod(*method, "Before", false);
      plan.before.push_back(method);
      plan.needsInstance |= instance;
    } else if (findAnnotation(annotations, "Test")) {
      // Called without arguments: a parameter would read garbage.
      if (!method->parameters.empty()) fail(method->token, "@Test method must not declare parameters");
      plan.tests.push_back(method);
      plan.needsInstance |= instance;
    } else if (findAnnotation(annotations, "After")) {
      validateTestFixtureMethod(*method, "After", false);
      plan.after.push_back(method);
      plan.needsInstance |= instance;
    } else if (findAnnotation(annotations, "AfterClass")) {
      validateTestFixtureMethod(*method, "AfterClass", true);
      plan.afterClass.push_back(method);
    }
  }
  return plan;
}

// The runner's state while one function is written.
class RunnerWriter {
public:
  RunnerWriter(ILGenContext &context, const std::shared_ptr<Context> &file) : context_(context), file_(file) {}

  void writePrologue() {
    counter_ = context_.newTemporary();
    context_.emit(counter_ + " = alloca i64");
    context_.emit("store i64 0, i64* " + counter_);
  }

  void writeClass(const TestClassPlan &plan) {
    plan_ = &plan;
    instance_ = "null";
    const TokenPtr &token = plan.node->token;
    const std::string source = constant(sourceNameOf(token));
    const std::string className = constant(plan.name);
    const std::string package = constant(plan.package);
    emit("call void @Zolv_testClassStarted(i8* " + package + ", i8* " + className + ", i8* " + source + ")");
    if (plan.timeoutMillis != 0) {
      timeoutHandle_ = context_.newTemporary();
      emit(timeoutHandle_ + " = call i8* @Zolv_testClassTimeoutStart(i64 " + std::to_string(plan.timeoutMillis) + ")");
      abort_ = context_.newLabel("test_class_timeout_abort");
      report_ = context_.newLabel("test_class_timeout_report");
      success_ = context_.newLabel("test_class_timeout_success");
      done_ = context_.newLabel("test_class_timeout_done");
    }
    // One instance for every fixture and test of the class.
    if (plan.needsInstance) writeInstance(plan);
    emitClassTimeoutCheck();
    for (const auto &method : plan.beforeClass) writeClassFixture(*method);
    for (const auto &method : plan.tests) writeTest(*method);
    for (const auto &method : plan.afterClass) writeClassFixture(*method);
    writeClassEnd(plan);
  }

  void writeEnd() {
    const std::string failures = context_.newTemporary();
    emit(failures + " = load i64, i64* " + counter_);
    const std::string passed = context_.newTemporary();
    emit(passed + " = icmp eq i64 " + failures + ", 0");
    const std::string ok = context_.newLabel("tests_ok");
    const std::string failed = context_.newLabel("tests_failed");
    emit("br i1 " + passed + ", label %" + ok + ", label %" + failed);
    context_.emitLabel(failed);
    emit("call void @Zolv_raiseTestRunFailure(i64 " + failures + ")");
    emit("br label %" + ok);
    context_.emitLabel(ok);
    emit("ret void");
  }

private:
  void emit(std::string line) { context_.emit(std::move(line)); }
  std::string constant(std::string_view text) { return emitStringConstantRef(context_, text); }

  void writeInstance(const TestClassPlan &plan) {
    const std::string className = constant(plan.runtimeName);
    instance_ = context_.newTemporary();
    emit(instance_ + " = call i8* @Zolv_allocObject(i8* " + className + ")");
    if (!file_ || !file_->hasDeclaredConstructor(plan.runtimeName)) return;
    const std::vector<ConstructorOverload> &constructors = file_->constructorOverloads(plan.runtimeName);
    if (constructors.empty()) return;
    if (!constructors.front().parameterTypes.empty()) {
      emit("call void @Zolv_assertFail(i8* " + constant(test_runner_messages::emptyConstructorRequired) + ")");
      return;
    }
    emit("call void @" +
         constructorDefinitionSymbol(plan.node->package, plan.node->text, constructors.front().overloadIndex) +
         "(i8* " + instance_ + ")");
  }

  void emitMethodCall(const MethodNode &method) {
    const std::string symbol = testMethodSymbol(*plan_->node, method);
    if (isStatic(method)) emit("call void @" + symbol + "()");
    else emit("call void @" + symbol + "(i8* " + instance_ + ")");
  }

  void emitClassTimeoutCheck() {
    if (plan_->timeoutMillis == 0) return;
    const std::string expired = context_.newTemporary();
    emit(expired + " = call i32 @Zolv_testClassTimeoutExpired()");
    const std::string passed = context_.newTemporary();
    emit(passed + " = icmp ne i32 " + expired + ", 0");
    const std::string errorType = context_.newTemporary();
    emit(errorType + " = call i8* @Zolv_lastErrorTypeName()");
    const std::string cancelled = context_.newTemporary();
    const std::string cancellation = constant("__ZolvTestClassTimeoutCancellation");
    emit(cancelled + " = call i1 @Zolv_strEquals(i8* " + errorType + ", i8* " + cancellation + ")");
    const std::string stop = context_.newTemporary();
    emit(stop + " = or i1 " + passed + ", " + cancelled);
    const std::string next = context_.newLabel("test_class_timeout_continue");
    emit("br i1 " + stop + ", label %" + abort_ + ", label %" + next);
    context_.emitLabel(next);
  }

  void emitFailureRecording(const std::string &message) {
    emit("call void @Zolv_recordTestFailureWithLastError(i8* " + constant(message) + ")");
    const std::string count = context_.newTemporary();
    emit(count + " = load i64, i64* " + counter_);
    const std::string next = context_.newTemporary();
    emit(next + " = add i64 " + count + ", 1");
    emit("store i64 " + next + ", i64* " + counter_);
  }

  // The temporary that is true when no error is pending.
  std::string emitNothingPending() {
    const std::string errorType = context_.newTemporary();
    emit(errorType + " = call i8* @Zolv_lastErrorTypeName()");
    const std::string none = constant("None");
    const std::string clean = context_.newTemporary();
    emit(clean + " = call i1 @Zolv_strEquals(i8* " + errorType + ", i8* " + none + ")");
    return clean;
  }

  void emitFixtureOutcome(const std::string &message) {
    const std::string clean = emitNothingPending();
    const std::string ok = context_.newLabel("fixture_ok");
    const std::string failed = context_.newLabel("fixture_fail");
    emit("br i1 " + clean + ", label %" + ok + ", label %" + failed);
    context_.emitLabel(failed);
    emitFailureRecording(message);
    emit("call void @Zolv_clearLastErrorState()");
    emit("br label %" + ok);
    context_.emitLabel(ok);
  }

  // A test's failure inside a frame named after it, so that its trace starts
  // at the test method's declaration.
  void emitCallTracking(const std::string &message, const std::string &frameName, const MethodNode &method) {
    const std::string source = constant(sourceNameOf(method.token));
    const std::string frame = constant(frameName);
    emit("call i1 @Zolv_enterCall(i8* " + frame + ", i8* " + source + ", i64 " + lineOf(method.token) + ", i64 " +
         columnOf(method.token) + ")");
    emitFailureRecording(message);
    emit("call void @Zolv_clearLastErrorState()");
    emit("call void @Zolv_exitCall()");
  }

  std::string fixtureFailure(const MethodNode &method) const {
    return "Test failed in " + plan_->name + "." + method.text + ": unexpected error";
  }

  void writeClassFixture(const MethodNode &method) {
    emit("call void @Zolv_clearLastErrorState()");
    emitMethodCall(method);
    emitClassTimeoutCheck();
    emitFixtureOutcome(fixtureFailure(method));
    emit("call void @Zolv_clearLastErrorState()");
  }

  void writeTest(const MethodNode &method) {
    const std::string qualified = plan_->name + "." + method.text;
    emit("call void @Zolv_testMethodStarted(i8* " + constant(method.text) + ")");
    const std::string cleanup = context_.newLabel("test_cleanup");
    // A failing Before method skips the test and the later Before methods.
    for (const auto &before : plan_->before) {
      emit("call void @Zolv_clearLastErrorState()");
      emitMethodCall(*before);
      emitClassTimeoutCheck();
      const std::string clean = emitNothingPending();
      const std::string ok = context_.newLabel("before_ok");
      const std::string failed = context_.newLabel("before_fail");
      emit("br i1 " + clean + ", label %" + ok + ", label %" + failed);
      context_.emitLabel(failed);
      emitFailureRecording(fixtureFailure(*before));
      emit("call void @Zolv_clearLastErrorState()");
      emit("br label %" + cleanup);
      context_.emitLabel(ok);
      emit("call void @Zolv_clearLastErrorState()");
    }
    emit("call void @Zolv_clearLastErrorState()");
    const std::shared_ptr<AnnotationNode> test = findAnnotation(method.annotations, "Test");
    const std::uint64_t timeoutMillis = parseTestTimeoutAnnotation(test, method.token);
    const std::string expectedText = readExpectedErrorText(test, method);
    emit("call void @Zolv_traceTest(i8* " + constant(qualified) + ")");
    std::string timedDone;
    if (timeoutMillis != 0) {
      const bool noArgument = isStatic(method);
      const std::string callback = "bitcast (" + std::string(noArgument ? "void ()*" : "void (i8*)*") + " @" +
                                   testMethodSymbol(*plan_->node, method) + " to i8*)";
      const std::string status = context_.newTemporary();
      emit(status + " = call i32 @Zolv_runTestWithTimeout(i8* " + callback + ", i8* " +
           (noArgument ? std::string("null") : instance_) + ", i64 " + std::to_string(timeoutMillis) + ", i32 " +
           (noArgument ? "1" : "0") + ", i32 " + (expectedText.empty() ? "0" : "1") + ")");
      emitClassTimeoutCheck();
      const std::string inTime = context_.newTemporary();
      emit(inTime + " = icmp eq i32 " + status + ", 0");
      const std::string timeoutOk = context_.newLabel("test_timeout_ok");
      const std::string timeoutFail = context_.newLabel("test_timeout_fail");
      timedDone = context_.newLabel("test_timeout_done");
      emit("br i1 " + inTime + ", label %" + timeoutOk + ", label %" + timeoutFail);
      context_.emitLabel(timeoutFail);
      emitCallTracking("Test failed in " + qualified + ": timeout after " + std::to_string(timeoutMillis) + " ms",
                       qualified, method);
      emit("br label %" + timedDone);
      context_.emitLabel(timeoutOk);
    } else {
      if (!expectedText.empty()) emit("call void @Zolv_pushExpectedErrorScope()");
      emitMethodCall(method);
      if (!expectedText.empty()) emit("call void @Zolv_popExpectedErrorScope()");
      emitClassTimeoutCheck();
    }
    if (expectedText.empty()) writeResultCheck(qualified, method);
    else writeExpectedErrorCheck(qualified, method, expectedText);
    if (!timedDone.empty()) {
      emit("br label %" + timedDone);
      context_.emitLabel(timedDone);
    }
    emit("br label %" + cleanup);
    context_.emitLabel(cleanup);
    for (const auto &after : plan_->after) writeClassFixture(*after);
    emit("call void @Zolv_testMethodFinished()");
  }

  void writeResultCheck(const std::string &qualified, const MethodNode &method) {
    const std::string clean = emitNothingPending();
    const std::string ok = context_.newLabel("test_ok");
    const std::string failed = context_.newLabel("test_fail");
    emit("br i1 " + clean + ", label %" + ok + ", label %" + failed);
    context_.emitLabel(failed);
    emitCallTracking("Test failed in " + qualified + ": unexpected error", qualified, method);
    emit("br label %" + ok);
    context_.emitLabel(ok);
  }

  void writeExpectedErrorCheck(const std::string &qualified, const MethodNode &method, const std::string &expected) {
    const std::string errorType = context_.newTemporary();
    emit(errorType + " = call i8* @Zolv_lastErrorTypeName()");
    const std::string none = constant("None");
    const std::string clean = context_.newTemporary();
    emit(clean + " = call i1 @Zolv_strEquals(i8* " + errorType + ", i8* " + none + ")");
    const std::vector<std::string> names = resolveExpectedErrorNames(expected, file_, method);
    std::string matches;
    if (std::find(names.begin(), names.end(), "Exception") != names.end() ||
        std::find(names.begin(), names.end(), "zolv.Exception") != names.end()) {
      matches = context_.newTemporary();
      emit(matches + " = xor i1 " + clean + ", true");
    } else {
      for (const std::string &name : names) {
        const std::string text = constant(name);
        const std::string match = context_.newTemporary();
        emit(match + " = call i1 @Zolv_errorTypeMatches(i8* " + errorType + ", i8* " + text + ")");
        if (matches.empty()) {
          matches = match;
          continue;
        }
        const std::string either = context_.newTemporary();
        emit(either + " = or i1 " + matches + ", " + match);
        matches = either;
      }
    }
    const std::string ok = context_.newLabel("test_ok");
    const std::string failed = context_.newLabel("test_fail");
    const std::string check = context_.newLabel("test_check");
    emit("br i1 " + clean + ", label %" + failed + ", label %" + check);
    context_.emitLabel(check);
    emit("br i1 " + matches + ", label %" + ok + ", label %" + failed);
    context_.emitLabel(failed);
    emitCallTracking("Test failed in " + qualified + ": expected error", qualified, method);
    emit("br label %" + ok);
    context_.emitLabel(ok);
    emit("call void @Zolv_clearLastErrorState()");
  }

  void writeClassEnd(const TestClassPlan &plan) {
    if (plan.timeoutMillis == 0) {
      emit("call void @Zolv_testClassFinished()");
      return;
    }
    const std::string finished = context_.newTemporary();
    emit(finished + " = call i32 @Zolv_testClassTimeoutFinish(i8* " + timeoutHandle_ + ")");
    const std::string expired = context_.newTemporary();
    emit(expired + " = icmp ne i32 " + finished + ", 0");
    emit("br i1 " + expired + ", label %" + report_ + ", label %" + success_);
    // Reached only from the class time-out checks. The test that was
    // running stays open until the failure is recorded, so the report shows
    // it failed by the time-out instead of passed; the class finish below
    // closes it.
    context_.emitLabel(abort_);
    emit("call void @Zolv_clearLastErrorState()");
    emit("call i32 @Zolv_testClassTimeoutFinish(i8* " + timeoutHandle_ + ")");
    emit("br label %" + report_);
    context_.emitLabel(report_);
    emit("call void @Zolv_clearLastErrorState()");
    const TokenPtr &token = plan.node->token;
    const std::string source = constant(sourceNameOf(token));
    const std::string className = constant(plan.name);
    emit("call i1 @Zolv_enterCall(i8* " + className + ", i8* " + source + ", i64 " + lineOf(token) + ", i64 " +
         columnOf(token) + ")");
    emitFailureRecording("Test class " + plan.name + " timed out after " + std::to_string(plan.timeoutMillis) + " ms");
    emit("call void @Zolv_clearLastErrorState()");
    emit("call void @Zolv_exitCall()");
    emit("call void @Zolv_testClassFinished()");
    emit("br label %" + done_);
    context_.emitLabel(success_);
    emit("call void @Zolv_testClassFinished()");
    emit("br label %" + done_);
    context_.emitLabel(done_);
  }

  ILGenContext &context_;
  std::shared_ptr<Context> file_;
  std::string counter_;
  const TestClassPlan *plan_ = nullptr;
  std::string instance_ = "null";
  std::string timeoutHandle_, abort_, report_, success_, done_;
};

}  // namespace testrunner

std::vector<std::shared_ptr<ClassNode>> collectTestClasses(const std::vector<std::shared_ptr<AbstractNode>> &children) {
  std::vector<std::shared_ptr<ClassNode>> classes;
  collectClassNodes(children, classes);
  std::erase_if(classes, [](const std::shared_ptr<ClassNode> &node) { return !findAnnotation(node->annotations, "TestClass"); });
  return classes;
}

std::uint64_t parseTestTimeoutAnnotation(const std::shared_ptr<AnnotationNode> &annotation, const TokenPtr &blame) {
  using namespace test_runner_messages;
  if (!annotation) return 0;
  const auto value = annotation->argumentValues.find("timeout");
  if (value == annotation->argumentValues.end()) return 0;
  const auto kind = annotation->argumentKinds.find("timeout");
  if (kind == annotation->argumentKinds.end() || kind->second != TokenTypes::INT_VALUE)
    testrunner::fail(blame, std::string(timeoutNotLiteral));
  std::string digits = stripNumericLiteralSuffix(value->second);
  std::erase(digits, '_');
  const std::uint64_t millis = checkUnsignedLiteralSign(blame, digits);
  if (millis > testrunner::kLargestTimeoutMillis) testrunner::fail(blame, std::string(timeoutTooLarge));
  return millis;
}

std::string readExpectedErrorText(const std::shared_ptr<AnnotationNode> &annotation, const MethodNode &method) {
  if (!annotation) return {};
  const auto value = annotation->argumentValues.find("expected");
  if (value == annotation->argumentValues.end()) return {};
  const auto kind = annotation->argumentKinds.find("expected");
  if (kind != annotation->argumentKinds.end() && kind->second == TokenTypes::STRING)
    testrunner::fail(method.token, std::string(test_runner_messages::expectedIsString));
  std::string text = value->second;
  std::erase(text, '\\');
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  while (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  return text;
}

std::vector<std::string> resolveExpectedErrorNames(const std::string &text, const std::shared_ptr<Context> &context,
                                                   const MethodNode &method) {
  using namespace test_runner_messages;
  const TokenPtr &token = method.token;
  const std::string resolved = ClassLoader::instantiateTypeName(text, context, token);
  if (resolved.empty()) testrunner::fail(token, std::string(unknownType) + text);
  const std::string resolvedSimple = testrunner::simpleNameOf(resolved);
  const bool known = ClassLoader::ensureNominalType(resolved, context, token) ||
                     (context && (context->isKnownType(resolved) || context->isKnownType(resolvedSimple)));
  if (!known) testrunner::fail(token, std::string(unknownType) + text);
  const bool isException = resolvedSimple == "Exception" ||
                           (context && (context->isAssignable("Exception", resolved) ||
                                        context->isAssignable("zolv.Exception", resolved)));
  if (!isException) testrunner::fail(token, std::string(expectedNotException));
  std::vector<std::string> names;
  for (const std::string &name : {text, testrunner::simpleNameOf(text), resolved, resolvedSimple})
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return names;
}

void validateTestFixtureMethod(const MethodNode &method, std::string_view annotationName, bool requireStatic) {
  const std::string prefix = "@" + std::string(annotationName) + " method must ";
  if (!method.parameters.empty()) testrunner::fail(method.token, prefix + "not declare parameters");
  if (method.returnType != "Void") testrunner::fail(method.token, prefix + "return Void");
  if (requireStatic && !testrunner::isStatic(method)) testrunner::fail(method.token, prefix + "be static");
}

std::string testMethodSymbol(const ClassNode &classNode, const MethodNode &method) {
  return methodDefinitionSymbol(classNode.package, classNode.text, method.text, method.duplicateIndex);
}

bool writeTestRunner(std::ostream &out, const FileNode &file) {
  // Gathered first: a compile error of the annotations or fixtures ends the
  // generation before the function is begun.
  std::vector<testrunner::TestClassPlan> plans;
  for (const auto &classNode : collectTestClasses(file.children))
    plans.push_back(testrunner::planTestClass(classNode, file.context));
  out << "define void @__zolv_run_tests_" << file.moduleIdentifier << "() nounwind {\nentry:\n";
  ILGenContext runner(&out);
  runner.setModulePrefix(file.moduleIdentifier);
  setCurrentILGenContext(&runner);
  struct Restore {
    ~Restore() { setCurrentILGenContext(nullptr); }
  } restore;
  testrunner::RunnerWriter writer(runner, file.context);
  writer.writePrologue();
  for (const auto &plan : plans) writer.writeClass(plan);
  writer.writeEnd();
  out << "}\n\n";
  return !plans.empty();
}

} // namespace zolv::compiler
