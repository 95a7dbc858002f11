// One method or constructor of a class as one IR function definition, with
// the receiver, the constructor prologue (field initialisers, then the
// implicit parent-constructor call) and the test time-out counter; the
// method's dynamic invocation thunk follows it. The call-frame scan decides
// whether the body needs a run-time call frame.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class ClassNode;
class MethodNode;

// frameless: nothing in the scanned code calls another function, divides,
// takes a remainder or indexes, and every statement is of a known kind;
// usesEval: the code calls eval or compile.
struct CallFrameScan {
  bool frameless = true;
  bool usesEval = false;
};

CallFrameScan scanCallFrameNeeds(const std::vector<std::shared_ptr<AbstractNode>> &statements,
                                 const std::string &methodName);
CallFrameScan scanStatementsForCallFrame(const std::vector<std::shared_ptr<AbstractNode>> &nodes,
                                         const std::string &methodName);
CallFrameScan scanStatementForCallFrame(const std::shared_ptr<AbstractNode> &node, const std::string &methodName);

// Writes the definition and then the thunk; nothing when the symbol is
// already in emittedSymbols.
void emitMethodDefinition(std::ostream &out, const ClassNode &classNode, const std::shared_ptr<MethodNode> &method,
                          bool hasTestTimeout, std::unordered_set<std::string> &emittedSymbols);

} // namespace zolv::compiler
