// The module variables of another file that a generic copy addresses: a
// generic function or method parsed from its declaring file into a calling
// unit reads and writes that file's module variables where that file keeps
// them, as its plain functions do. The scope holding them sits between the
// caller's file-level scope and the copy's own scope; it carries the
// declaring file's source path, so each variable's global symbol is the
// declaring file's.
//
// The registry of such scopes is per thread (the copies and the module that
// defines them are made on one compiling thread); it holds weak references,
// so a scope that died is never taken for a new one at its address.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <unordered_set>

namespace zolv::compiler {

class Context;
class ILGenContext;

// Marks the scope as holding the module variables of its source path's file.
// The untyped ones are declared there for the parse alone (their uses are
// refused before any code is made): they are no globals of the copy.
void registerForeignModuleScope(const std::shared_ptr<Context> &scope, std::unordered_set<std::string> untyped = {});
// The registered scope's variables that the declaring file's definitions do
// not type; null when the scope has no registered scope above it.
const std::unordered_set<std::string> *untypedForeignModuleVariables(const Context &scope);
// The nearest registered scope above or at the scope; null when none.
const Context *foreignModuleScopeOf(const Context &scope);
// Declares the variables of that scope as globals of the context, under the
// declaring file's symbols; false when the scope has none above it.
bool declareForeignModuleGlobals(ILGenContext &context, const Context &scope);
// "@symbol = external global storage" for each of those variables whose
// symbol is not in declaredSymbols yet (each is added), then the line that
// makes the declaring file's object a dependency of the module.
void writeForeignModuleGlobalDeclarations(std::ostream &out, const Context &scope,
                                          std::unordered_set<std::string> &declaredSymbols);

} // namespace zolv::compiler
