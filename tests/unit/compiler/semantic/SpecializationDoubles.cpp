// Double of generic specialisation: records each call and answers with the
// return type chosen for the callee.
#include "compiler/semantic/generics/GenericSpecialization.h"
#include "compiler/semantic/generics/GenericThreadState.h"
#include "tests/unit/compiler/semantic/TypingTestSupport.h"
#include "tests/support/SeamDoubles.h"

namespace zolv::compiler {

namespace testing {

// Stands in for generic specialisation: a call is logged as one line of text and answered from a
// table of return types, without specialising anything. Tests fill the table and read the log
// through two accessors, which hand out references to function-local statics, so both exist from
// their first use, even during static initialisation. The double is put into the seam by a static
// initializer at the end.
std::map<std::string, std::string> &specializationReturnTypes() {
  static std::map<std::string, std::string> table;
  return table;
}

std::vector<std::string> &specializationEvents() {
  static std::vector<std::string> log;
  return log;
}

}  // namespace testing

namespace {

// Looks the key up with find, so asking for a callee without an entry adds nothing to the table
// and leaves returnType at its default.
GenericFunctionSpec specializationWithReturnType(const std::string &key) {
  GenericFunctionSpec spec;
  auto found = testing::specializationReturnTypes().find(key);
  if (found != testing::specializationReturnTypes().end()) spec.returnType = found->second;
  return spec;
}

std::string joinedTypeArguments(const std::vector<std::string> &typeArguments) {
  std::string text;
  for (std::size_t i = 0; i < typeArguments.size(); ++i) text += (i ? "," : "") + typeArguments[i];
  return text;
}

}  // namespace

namespace {

// Installed into the seam of generic specialisation for every test of the binary.
class SpecializationDouble final : public GenericSpecialization {
public:
  GenericFunctionSpec specializeGenericFunctionCall(const std::shared_ptr<Context> &, const std::string &name,
                                                    const std::vector<std::shared_ptr<AbstractNode>> &,
                                                    const TokenPtr &, const std::vector<std::string> &typeArguments,
                                                    const std::map<std::string, std::string> *) override {
    // The separating space is written even without type arguments, so a call of f is then logged
    // with a trailing space that expected texts must contain.
    testing::specializationEvents().push_back("function " + name + " " + joinedTypeArguments(typeArguments));
    return specializationWithReturnType(name);
  }

  GenericFunctionSpec specializeGenericMethodCall(const std::shared_ptr<Context> &, const std::string &ownerType,
                                                  const std::string &methodName,
                                                  const std::vector<std::shared_ptr<AbstractNode>> &,
                                                  const TokenPtr &, bool isStaticCall,
                                                  const std::vector<std::string> &typeArguments) override {
    // A static call of get on Box with Int is logged as "method Box.get static Int". The table key
    // is only "Box.get", so static and instance calls share one return type.
    testing::specializationEvents().push_back("method " + ownerType + "." + methodName + " " +
                                              (isStaticCall ? "static " : "instance ") +
                                              joinedTypeArguments(typeArguments));
    return specializationWithReturnType(ownerType + "." + methodName);
  }
  // The thread's generated unit is the real generics' state.
  std::string replaceThreadGenericOwner(const std::string &unitPath) override {
    // The qualifier is needed: an unqualified call would find this member itself and recurse
    // without end.
    return compiler::replaceThreadGenericOwner(unitPath);
  }
  void setThreadGenericOwner(const std::string &savedValue) override { compiler::setThreadGenericOwner(savedValue); }
};

SpecializationDouble specializationDouble;
// The flag exists so that its initializer runs the installation. It stands after the double
// because objects of one file are initialised in the order of their definitions.
const bool specializationDoubleInstalled =
    testing::installDoubleForEveryTest<GenericSpecialization>(genericSpecializationSeam(), specializationDouble);

}  // namespace

}  // namespace zolv::compiler
