// Parsing a file into a Context: from a current object's metadata, else by
// declaration-only reading, plus a full parse for files with top-level
// functions. Standard-library files and their generated instances are read
// once per process into a shared declaration context whose declarations each
// requesting root imports. Internal to the class loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace zolv::compiler {

class Context;

// Loads the file into the context, once per root Context and thread. A
// CompilerException gains "<compile dependency>" frames for the failing file
// and the files still being loaded on this thread.
void parseFileIntoContext(const std::filesystem::path &path, const std::shared_ptr<Context> &context);
void parseFileIntoContext(const std::string &pathText, const std::shared_ptr<Context> &context);
// The shared road for shared declaration sources, else the direct one.
void parseFileIntoContextCached(const std::filesystem::path &path, const std::shared_ptr<Context> &context);
// The reading itself. declarationsOnly: no metadata import, never a full
// parse; recordUse: the use is recorded and the file loaded once per root.
void parseFileIntoContextUncached(const std::filesystem::path &path, const std::shared_ptr<Context> &context,
                                  bool declarationsOnly, bool recordUse);
// The top-level functions of a unit, declared in the context as the unit's
// own code sees them: the methods of a generic class's instance, generated
// from the unit's text, call them as the unit's own code does.
void declareSourceUnitFunctions(const std::string &unit, Context &context);
// How many shared parses of library files this process ran (each file is
// parsed once per process, apart from a lost race).
std::uint64_t sharedDeclarationParseCount();
// The key of a file in a root: canonical path + "@root:" + the root's id.
std::string rootFileKey(const std::string &canonicalPath, const Context *context);

} // namespace zolv::compiler
