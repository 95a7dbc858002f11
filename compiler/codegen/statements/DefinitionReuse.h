// Leaving out definitions a tool already knows to compile: while a
// DefinitionReuseScope is current, the file module writes a declaration in
// place of each function and method definition whose name token lies in the
// scope's source on a line it marks (a method keeps its dynamic invocation
// thunk). The caller vouches that each such
// definition compiled without a fault in an earlier module of the same
// declarations (see declarationFingerprint); the module is then only a check
// of the rest, never an object to run.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zolv::compiler {

class AbstractNode;
class Context;

struct DefinitionReuse {
  std::string sourceName;          // the token source name of the document
  std::vector<bool> reusableLines;  // by line from 1 (index 0 unused)
  // How many definitions the last module written under it left out.
  std::uint64_t leftOut = 0;
};

// Makes reuse current on the calling thread for its lifetime (null: none).
class DefinitionReuseScope {
public:
  explicit DefinitionReuseScope(DefinitionReuse *reuse);
  ~DefinitionReuseScope();
  DefinitionReuseScope(const DefinitionReuseScope &) = delete;
  DefinitionReuseScope &operator=(const DefinitionReuseScope &) = delete;

private:
  DefinitionReuse *previous_;
};

// True when the definition named by token is to be left out (and counted).
bool leavesOutDefinition(const TokenPtr &token);

// A digest of what every definition of a unit (its top-level nodes and
// Context) reads from outside its own
// body once the unit is parsed and typed: the unit's functions and classes
// with their symbols, parameter and result types, fields and properties; the
// classes the unit's Context holds (loaded, generated instances included);
// the module variables and their types; the imported packages.
std::uint64_t declarationFingerprint(const std::vector<std::shared_ptr<AbstractNode>> &children,
                                     const std::shared_ptr<Context> &unitContext);

} // namespace zolv::compiler
