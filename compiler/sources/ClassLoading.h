// Ensuring a class is loaded (ClassLoader::ensureClassLoaded) and the small
// tests it rests on. Internal to the class loader.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;
class Token;

// The parser has a looksLikeClassName of its own (a simpler test); these live
// in a namespace of their own.
namespace class_loading {

// The element name (array suffixes and generic arguments removed) is a class
// name: its last segment begins with a capital letter and it is not a
// parameter-like name.
bool looksLikeClassName(std::string_view typeName);
// A parameter-shaped element name (V, T, K_V) that names a class of the
// program: not a generic parameter of the Context, and a type the Context
// knows, a class of the requesting file or a source beside it.
bool namesClassDespiteParameterShape(std::string_view typeName, const std::shared_ptr<Context> &context,
                                     const std::shared_ptr<Token> &token);
// The element name is the registered name of a file-private type: its last
// segment is the declaring file's stem, '$' and a capitalised name
// ("shapes$Shape").
bool isFilePrivateTypeName(std::string_view typeName);
// The name without "[]" suffixes and generic arguments.
std::string erasedElementName(std::string_view typeName);
// The Context already declares the type's relations or members.
bool hasKnownDeclarations(const Context *context, const std::string &typeName);
// The two type names are equal, or their texts after the last '.' (the
// whole text without one) are.
bool namesMatchBySimpleName(std::string_view expected, std::string_view candidate);
// The file name has the extension ".zv", taken as the path library takes it
// (none for ".zv" itself, whose only dot is its first character).
bool hasSourceExtension(const std::filesystem::path &path);
// Loads path (".zv" appended unless it has that extension) when it is an existing source.
bool loadSourceCandidate(const std::filesystem::path &path, const std::shared_ptr<Context> &context);
// The directory of the token's source; empty without one.
std::filesystem::path tokenSourceDirectory(const std::shared_ptr<Token> &token);
// True when, on the token's line, the first non-blank character before the
// token is '.'. Kept per thread by source name, line and column.
bool tokenFollowsDot(const std::shared_ptr<Token> &token);
// "root:" + the Context's root id + "@" + the type name.
std::string rootTypeKey(const Context *context, const std::string &typeName);

} // namespace class_loading
} // namespace zolv::compiler
