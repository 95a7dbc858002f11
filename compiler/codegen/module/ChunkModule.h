// The IR module of a list of top-level nodes that is not a whole source file:
// an eval snippet run in the active JIT, one chunk of the interactive loop,
// or a generic method bundle. One module per call; its entry function is
// named after the module and returns an object pointer (the boxed value of
// the last top-level node for a snippet, null otherwise).
#pragma once

#include <iosfwd>
#include <set>
#include <string>
#include <string_view>

namespace zolv::compiler {

class FileNode;
class ILGenContext;
struct ILValue;

// The module name prefix that makes a chunk a generic method bundle: its
// registration and entry functions are weak definitions in comdats of their
// own.
inline constexpr std::string_view kGenericMethodBundleModulePrefix = "__zolv_generic_method_bundle_";

// Writes the module of fileNode's children to out. definedGlobals: globals
// that earlier chunks of the same loop define (declared external here);
// callLocals: the eval call site's variables declared into the chunk's
// Context (defined here and copied in by the entry function); the two
// specialisation sets: symbols earlier chunks define (only declared here).
// displayLastValue prints a last expression with displayType; returnLastValue
// makes the entry return the last node's boxed value. Throws
// CompilerException ("Cannot infer type for variable '" + name + "'") and
// whatever the node generators throw; the text written so far stays in out.
void generateChunkModuleIR(FileNode &fileNode, std::ostream &out, const std::string &moduleName,
                           const std::set<std::string> &definedGlobals, const std::set<std::string> &callLocals,
                           const std::set<std::string> &definedFunctionSpecializations,
                           const std::set<std::string> &definedMethodSpecializations, bool displayLastValue,
                           const std::string &displayType, bool returnLastValue);

// The value as an object pointer: an "i8*" as it is, i1 through Zolv_boxBool,
// i64 and double boxed under typeName (Int or Double when empty); any other
// IR type (void) gives "null".
ILValue emitBoxing(ILGenContext &context, const ILValue &value, const std::string &typeName);

} // namespace zolv::compiler
