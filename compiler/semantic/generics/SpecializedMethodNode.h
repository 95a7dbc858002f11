// Specialised method nodes: a fresh MethodNode for one set of type arguments
// of a generic method declaration, its signature substituted and its body
// parsed anew from the declaring file with the generic parameter names
// rewritten in the tokens before the parser sees them. The node lives in a
// new scope below the calling file's scope, sees the declaring file's package
// and imports, and knows its receiver names.
#pragma once

#include "compiler/context/ContextRecords.h"
#include "compiler/base/Token.h"

#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class Context;
class MethodNode;

// Always returns a node; it has no body when the declaring file yields no
// body text. Parse errors propagate.
std::shared_ptr<MethodNode> buildSpecializedMethodNode(const GenericMethodDeclaration &declaration,
                                                       const std::shared_ptr<Context> &callerContext,
                                                       const TokenPtr &token,
                                                       const std::vector<std::string> &genericNames,
                                                       const std::vector<std::string> &typeArguments);

}  // namespace zolv::compiler
