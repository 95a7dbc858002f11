// What the class loader asks of the semantic checks once it has read classes
// without a parse (from their declarations or from object metadata): that
// their supertypes close no cycle. The checks (compiler/semantic) install the
// seam as the program starts; a program that links no checks (tools that
// only parse) reads classes unchecked.
//
// While a file is parsed, or a supertype walk runs, classes read on the way
// go to the innermost collector of the thread instead: the parsed file's
// check, or the walk, takes them over.
#pragma once

#include "compiler/base/Seam.h"
#include "compiler/base/Token.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zolv::compiler {

class Context;

// A class read without a parse: its name in the Context, its package (""
// for none), and where it is declared, or how to find that place when it is
// needed.
struct DeclaredTypeSite {
  std::string name;
  std::string package;
  TokenPtr token;
  std::function<TokenPtr()> locate;  // asked only when token is empty
};

class LoadedClassChecks {
public:
  virtual ~LoadedClassChecks();
  // Throws CompilerException "Cyclic inheritance involving ..." for a cycle
  // through the classes (or hands them to the innermost collector).
  virtual void rejectInheritanceCycles(const std::vector<DeclaredTypeSite> &sites,
                                       const std::shared_ptr<Context> &context) = 0;
};

// The seam named "loaded class checks".
Seam<LoadedClassChecks> &loadedClassChecksSeam();

// Where classes read without a parse go while a file is parsed or a
// supertype walk runs on this thread.
class DeclaredTypeSiteCollector {
public:
  virtual void collect(const DeclaredTypeSite &site, const std::shared_ptr<Context> &context) = 0;

  // The innermost collector of this thread; null when none.
  static DeclaredTypeSiteCollector *innermost() { return slot(); }

  // Makes a collector the innermost one for as long as it lives.
  class Scope {
  public:
    explicit Scope(DeclaredTypeSiteCollector &collector) : outer_(slot()) { slot() = &collector; }
    ~Scope() { slot() = outer_; }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

  private:
    DeclaredTypeSiteCollector *outer_;
  };

protected:
  DeclaredTypeSiteCollector() = default;
  ~DeclaredTypeSiteCollector() = default;

private:
  static DeclaredTypeSiteCollector *&slot() {
    static thread_local DeclaredTypeSiteCollector *innermost = nullptr;
    return innermost;
  }
};

// The classes that loading read without a parse while one file is parsed;
// the inheritance check of that file checks them with its own.
class ParsedFileTypeSites final : public DeclaredTypeSiteCollector {
public:
  void collect(const DeclaredTypeSite &site, const std::shared_ptr<Context> &context) override {
    sites.emplace_back(site, context);
  }
  std::vector<std::pair<DeclaredTypeSite, std::shared_ptr<Context>>> sites;
};

} // namespace zolv::compiler
