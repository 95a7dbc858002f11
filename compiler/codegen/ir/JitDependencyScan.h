// The JIT dependency scan: reads from a finished module text the units the
// JIT must load first (classes looked up or tested by name, static fields
// read, types registered, interfaces implemented, compiled members called),
// as canonical source paths that the class loader answers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zolv::compiler {

class Context;

// Four lists of paths in first-seen order; each holds a path once, and
// `dependencies` holds every path of the other three.
struct JitDependencyLists {
  std::vector<std::string> dependencies;
  std::vector<std::string> typeDependencies;
  std::vector<std::string> staticDependencies;
  std::vector<std::string> memberDependencies;
  std::unordered_set<std::string> seen[4];

  // Adds the path to `dependencies` and to the list at `listIndex` (1 type,
  // 2 static, 3 member; 0 none).
  void add(const std::string &path, int listIndex);
};

// A module line naming, by its canonical source path, a unit whose object
// the module needs loaded (it addresses that unit's module variables).
inline constexpr std::string_view kJitUnitDependencyComment = "; zolv-jit-unit-dependency ";

JitDependencyLists collectJitDependencies(std::string_view text, const std::shared_ptr<Context> &context);
void collectJitDependenciesInto(std::string_view text, const std::shared_ptr<Context> &context,
                                JitDependencyLists &lists);
std::vector<std::string> collectTypeDependencies(std::string_view text, const std::shared_ptr<Context> &context);

// The source path of the class a type name denotes, or empty.
std::string resolveJitDependency(const std::string &typeName, const std::shared_ptr<Context> &context,
                                 bool skipBuiltinLike, bool skipCollections);
// The 18 value and core types ("zolv." prefix, generic arguments and a
// "__T_" suffix ignored; arrays are not builtin-like).
bool isBuiltinLikeTypeName(std::string_view typeName);

// ---- Line readers -----------------------------------------------------------------------
// "@name ... c\"body\"": the name without '@' and the decoded body.
bool parseStringConstantLine(std::string_view line, std::string &name, std::string &text);
// The values of the i8* arguments of the call of `callee` on the line.
std::vector<std::string> collectPointerCallArguments(std::string_view line, std::string_view callee);
// The text behind an i8* argument: a temporary holding a constant's address,
// or a constant named directly.
std::string resolveStringArgument(std::string_view value,
                                  const std::unordered_map<std::string, std::string> &temporaries,
                                  const std::unordered_map<std::string, std::string> &constants);

}  // namespace zolv::compiler
