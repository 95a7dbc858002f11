// The "declare" lines of the methods and property accessors that a module
// calls but other modules define: every type the compilation loaded is in the
// root Context's method and member tables; what this module defines itself,
// and what is declared already, gets no line.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_set>

namespace zolv::compiler {

class ClassNode;
class Context;
class FileNode;
struct FieldInfo;

using NameKeySet = std::unordered_set<std::string>;

// The keys (class + "." + method, and with the package) of the plain methods
// the class defines; the symbols of native or abstract instance methods of a
// generic instance class go to the excluded set.
void collectClassMethodKeys(NameKeySet &definedMethods, NameKeySet &excludedSymbols,
                            const std::shared_ptr<ClassNode> &classNode);
// The keys of the properties the class defines.
void collectClassPropertyKeys(NameKeySet &definedProperties, const std::shared_ptr<ClassNode> &classNode);

void emitUsedMethodDeclarations(std::ostream &out, const std::shared_ptr<Context> &fileContext,
                                const NameKeySet &definedMethods, const NameKeySet &excludedSymbols,
                                NameKeySet &declaredSymbols);
void emitPropertyAccessorDeclarations(std::ostream &out, const FileNode &file, const NameKeySet &definedProperties,
                                      NameKeySet &declaredSymbols, bool closingEmptyLine);

// Whether a native member belongs to one of the built-in native classes
// (String, Application, the path classes, the concrete collections).
bool isBuiltinNativeMember(const std::string &owner, const FieldInfo &record);
// The class whose natives implement the owner's native members.
std::string nativeOwnerName(const std::shared_ptr<Context> &fileContext, const std::string &owner);

} // namespace zolv::compiler
