// The header directives of generated generic sources and the registration of
// the types that the instantiating and the declaring source units declare,
// so that a generated text sees them without imports of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zolv::compiler {

class Context;
struct SourceContents;

// The in-memory source registered for the path, else the source manager's
// cached contents of the file; empty when neither exists.
std::shared_ptr<const SourceContents> loadSourceLines(const std::string &path);

// Reads the "# @zolv-generic-base ", "# @zolv-generic-caller-source-unit "
// and "# @zolv-generic-source-unit " lines among the leading lines of the
// file and registers the declarations of both units in the Context. Nothing
// for an ordinary source, a missing file or an empty Context; never throws.
void readGenericHeaderDirectives(const std::string &fileName, Context *context);
// The "# @zolv-generic-source-line " value of a generated instance source:
// the line of its class's header in the unit that declares the class; 0
// without one.
std::int32_t readGenericSourceLineDirective(const std::string &fileName);

// Registers the types declared by the unit at unitPath: in the unit's own
// view always, and for the file being parsed unless the type is the generic
// base being instantiated (baseSimpleName). An unreadable unit changes nothing.
void registerUnitDeclarations(Context &context, const std::string &baseSimpleName, const std::string &filePath,
                              const std::string &unitPath);

} // namespace zolv::compiler
