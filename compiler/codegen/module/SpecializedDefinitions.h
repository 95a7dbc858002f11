// The specialised copies of generic functions and methods that a module
// defines: every one a "weak_odr" function in a comdat of its own name, so
// that identical copies written by several units merge when the objects are
// linked or loaded. A specialised method that another module defines is only
// declared; one backed by a native is a forwarding wrapper of that native.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_set>

namespace zolv::compiler {

class Context;

// The comdat lines of one module: "$" + symbol + " = comdat any" is written
// the first time a symbol is given, nothing afterwards. One writer lives for
// one module.
class ComdatWriter {
public:
  explicit ComdatWriter(std::ostream &out) : out_(&out) {}
  void emitComdatOnce(const std::string &symbol);

private:
  std::ostream *out_;
  std::unordered_set<std::string> written_;
};

// " comdat($" + symbol + ")", the suffix of a definition header.
std::string comdatSuffix(const std::string &symbol);

// Whether the specialised member symbol belongs to another module, so that
// the unit of the given file only declares it: never for a generic method
// bundle unit; else by the source file the class loader recorded for the
// symbol, or, without one, by the generic-instance mark in the symbol.
bool isSpecializationDefinedElsewhere(const std::string &unitFileName, const std::string &symbol);

// How a chunk module differs from a whole file when it defines specialised
// methods.
struct SpecializedMethodOptions {
  // Symbols another module of the session defines already: only declared,
  // before any other case is considered.
  const std::unordered_set<std::string> *declaredOnly = nullptr;
  // The same for specialised functions.
  const std::unordered_set<std::string> *declaredOnlyFunctions = nullptr;
  // Nested function statements of a body write their code too.
  bool includeNestedFunctions = false;
};

// The unit's specialised generic methods: declared (another module defines
// them), wrapped (a native implements them) or defined here. Passes over the
// table repeat as long as one handles a new symbol, since generating a body
// may register further specialisations. declaredSymbols is the module's
// declared-symbol set. A non-void body that does not always return or throw
// is the SyntaxError "missing return in method " + name.
void emitSpecializedMethodDefinitions(std::ostream &out, const std::shared_ptr<Context> &context,
                                      const std::string &unitFileName, std::unordered_set<std::string> &declaredSymbols,
                                      ComdatWriter &comdats, const SpecializedMethodOptions &options = {});

// Every specialised generic function and method of the unit: the functions
// as weak definitions (or declared, when options name them), the methods as
// above, in turns until neither table grows, since a method's body may
// register a generic function's specialisation and a function's body a
// method's.
void emitSpecializedDefinitions(std::ostream &out, const std::shared_ptr<Context> &context,
                                const std::string &unitFileName, std::unordered_set<std::string> &declaredSymbols,
                                ComdatWriter &comdats, const SpecializedMethodOptions &options = {});

} // namespace zolv::compiler
