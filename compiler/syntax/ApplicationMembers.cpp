// Static members of Application that declarations may not shadow.
#include "compiler/syntax/ApplicationMembers.h"

#include "compiler/context/Context.h"
#include "compiler/context/ContextRecords.h"
#include "compiler/sources/ClassLoader.h"
#include "compiler/base/CompilerException.h"
#include "compiler/syntax/StatementMessages.h"

#include <array>

namespace zolv::compiler {

namespace {

// Application is looked up under both names, in this order (built once,
// read-only afterwards).
const std::array<std::string, 2> &applicationOwners() {
  static const std::array<std::string, 2> owners = {"Application", "zolv.Application"};
  return owners;
}

} // namespace

int applicationMemberKind(const std::shared_ptr<Context> &context, const std::string &name, const TokenPtr &token) {
  // Nothing to look up.
  if (!context || name.empty() || name.find('.') != std::string::npos) return NotAnApplicationMember;
  // Application known to the Context; whether loading succeeds does not matter here.
  const std::array<std::string, 2> &owners = applicationOwners();
  if (!context->isDeclaredClass(owners[0]) && !context->isDeclaredClass(owners[1])) {
    (void)ClassLoader::ensureClassLoaded(owners[1], context, token);
  }
  // Public static methods (generic ones too), then fields and properties.
  for (const std::string &owner : owners) {
    for (const MethodOverload &overload : context->methodOverloads(owner, name)) {
      if (overload.isStatic && overload.visibility == VisibilityPublic) return ApplicationStaticMethod;
    }
    for (const GenericMethodDeclaration &declaration : context->genericMethodDeclarationsNamed(owner, name)) {
      if (declaration.isStatic && declaration.visibility == VisibilityPublic) return ApplicationStaticMethod;
    }
    if (context->hasField(owner, name)) {
      const FieldInfo field = context->findField(owner, name);
      if (field.flag(FieldInfo::Static) && field.visibility == VisibilityPublic) {
        return ApplicationStaticFieldOrProperty;
      }
    }
  }
  // No clash.
  return NotAnApplicationMember;
}

std::string applicationMemberAmbiguity(const std::string &kindWord, const std::string &name, int kind) {
  std::string message = kindWord + " '" + name + StatementMessages::ambiguousWithApplication + name;
  if (kind == ApplicationStaticMethod) message += "()";
  return message + StatementMessages::cannotBeRedefined;
}

void checkApplicationMemberRedefinition(const std::shared_ptr<Context> &context, const TokenPtr &nameToken,
                                        const std::string &kindWord) {
  // Without a token there is no name.
  if (!nameToken) return;
  // A static member of Application of that name.
  const int kind = applicationMemberKind(context, nameToken->text, nameToken);
  if (kind == NotAnApplicationMember) return;
  throw CompilerException(nameToken, applicationMemberAmbiguity(kindWord, nameToken->text, kind),
                          CompilerException::SyntaxErrorKind);
}

} // namespace zolv::compiler
