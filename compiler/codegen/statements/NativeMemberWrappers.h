// Wrappers that give a native or abstract member the IR symbol compiled code
// calls it by and forward to the runtime function that implements it.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_set>

namespace zolv::compiler {

class ClassNode;
class MethodNode;

// Members of generated instances of the built-in generic classes ("__T_"
// names) that the built-in native table lists; true when the member is one
// (written now or before).
bool emitGenericInstanceNativeWrapper(std::ostream &out, const ClassNode *classNode,
                                      const std::shared_ptr<MethodNode> &member,
                                      std::unordered_set<std::string> &emittedSymbols);
// Constructors of every other class: forward to owner + class + "_ctor".
bool emitNativeConstructorWrapper(std::ostream &out, const ClassNode *classNode,
                                  const std::shared_ptr<MethodNode> &member,
                                  std::unordered_set<std::string> &emittedSymbols);

} // namespace zolv::compiler
