// Declaration-only reading of a source file: class headers with their
// supertypes and interfaces, enum constants, fields, properties, methods,
// generic methods, constructors and the literal initializers of constants are
// declared in a Context from the file's lines; bodies are not read. Classes
// are open from their header to the next line at their indentation or less;
// a nested class ("Outer.Inner") leaves its outer class open. Internal to the
// class loader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zolv::compiler {

class Context;
class FileTypeResolver;
struct SourceContents;

// What the reading found.
struct DeclarationReading {
  std::vector<std::string> classNames;  // in reading order
  // Where each class's name stands in its header, beside classNames: line
  // and column, counted from 1.
  std::vector<std::pair<std::int32_t, std::int32_t>> classPositions;
  // The file has top-level functions, or methods typed by their returns.
  bool needsFullParse = false;
};

// Reads the declarations of the contents. context is the Context the file is
// loaded into, fileScope its file scope, target the Context that receives
// class declarations; resolver qualifies type texts as the file means them.
DeclarationReading readDeclarations(const SourceContents &contents, const std::shared_ptr<Context> &context,
                                    const std::shared_ptr<Context> &fileScope,
                                    const std::shared_ptr<Context> &target, FileTypeResolver &resolver,
                                    const std::string &package, const std::string &canonicalPath,
                                    const std::string &pathText);

// Declares in the Context the top-level functions of the contents whose
// parameter types are written and whose result type is written or, with no
// return of a value in the body, Void; types as their file means them
// (qualify). A generic function is declared by its header (each call
// specialises it from the file's text); one whose result type its body
// gives is left out unless a parse of the file, or its object, recorded that
// type. A declared function keeps its name (with "__dup" and its number from
// the second overload on) as its symbol. True when such a function was left
// out for want of its recorded type.
bool declareTopLevelFunctionHeaders(const SourceContents &contents, Context &context,
                                    const std::function<std::string(std::string_view)> &qualify,
                                    const std::string &pathText);

// The line and column (from 1) of the name in the first header that declares
// a type of the simple name; 0 and 0 when no header does.
std::pair<std::int32_t, std::int32_t> findTypeHeaderPosition(const SourceContents &contents,
                                                             std::string_view simpleName);

} // namespace zolv::compiler
