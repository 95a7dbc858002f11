/*
 * Walks the classes of a file and throws a type error at the first native member with no runtime
 * function behind it, so at most one such member is reported per call. The entry point decides
 * whether the file is checked at all; the walk then builds each native member's symbol name and
 * asks the host symbol table for it.
 */
#include "compiler/jit/NativeMemberCheck.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/Settings.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/nodes/SymbolNames.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ClassSymbols.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/Context.h"
#include "compiler/jit/symbols/HostSymbolTable.h"

#include <algorithm>
#include <memory>
#include <string>

namespace zolv::compiler {

namespace native_member_check_detail {

bool isNative(const MethodNode &method) {
  return std::find(method.modifiers.begin(), method.modifiers.end(), "native") != method.modifiers.end();
}

// The runtime function a native member of the class forwards to (the
// wrapper's target for a constructor, the callee of the calls for a method),
// with and without the overload's "__dup" suffix.
bool isImplemented(const ClassNode &owner, const MethodNode &method) {
  const std::string prefix = memberSymbolPrefix(owner.package, owner.text);
  const std::string base = method.isConstructor ? prefix + owner.text + "_ctor"
                                                : prefix + owner.text + "_" + operatorMethodName(method.text);
  if (isHostRuntimeSymbol(base)) return true;
  // The plain name was tried first, so a function under it satisfies every overload; the suffixed
  // name is asked for only from index 2 on.
  return method.duplicateIndex >= 2 && isHostRuntimeSymbol(base + duplicateSuffix(method.duplicateIndex));
}

[[noreturn]] void refuse(const ClassNode &owner, const MethodNode &method) {
  namespace messages = native_member_messages;
  const std::string &className = owner.simpleName.empty() ? owner.text : owner.simpleName;
  std::string message = method.isConstructor
                            ? std::string(messages::nativeConstructorPrefix) + className
                            : std::string(messages::nativeMethodPrefix) + className + "." + method.text;
  message += messages::nativeMemberUnimplemented;
  // A method without a token is reported at its class.
  throw CompilerException(method.token ? method.token : owner.token, message, CompilerException::TypeErrorKind);
}

void checkNode(const AbstractNode &node) {
  for (const auto &child : node.children) {
    const auto *owner = dynamic_cast<const ClassNode *>(child.get());
    // The walk descends only through classes, so a class below any other kind of node is not
    // reached.
    if (owner == nullptr) continue;
    if (!owner->isInterface && owner->text.find("__T_") == std::string::npos) {
      for (const auto &member : owner->children) {
        const auto *method = dynamic_cast<const MethodNode *>(member.get());
        if (method != nullptr && isNative(*method) && !isImplemented(*owner, *method)) refuse(*owner, *method);
      }
    }
    // This stands outside the test above: an interface, or a class with __T_ in its name, is not
    // checked itself, but the classes nested in it are.
    checkNode(*owner);
  }
}

} // namespace native_member_check_detail

void checkNativeMembersImplemented(const FileNode &file) {
  const std::string path = file.context ? file.context->sourcePath() : std::string();
  // A file without a context has an empty path and is passed over, as standard library sources
  // are.
  if (path.empty() || settings().isStandardLibrarySource(path)) return;
  native_member_check_detail::checkNode(file);
}

} // namespace zolv::compiler
