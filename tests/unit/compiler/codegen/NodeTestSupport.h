// Small helpers shared by the node tests.
#pragma once

#include "compiler/codegen/nodes/AbstractNode.h"
#include "compiler/base/Token.h"

#include <memory>
#include <ostream>
#include <string>

namespace zolv::compiler::testing {

inline TokenPtr tokenOf(TokenTypes type, std::string text, std::int32_t column = 1, std::int32_t line = 1) {
  return makeToken(nullptr, type, std::move(text), column, line);
}

// A node whose fold answers a preset replacement and counts its calls.
class FoldProbe : public AbstractNode {
public:
  explicit FoldProbe(std::string text, std::shared_ptr<AbstractNode> replacement = nullptr)
      : AbstractNode(std::move(text), nullptr, nullptr), replacement(std::move(replacement)) {}

  std::shared_ptr<AbstractNode> foldConstants() override {
    ++foldCount;
    return replacement;
  }
  void generateILCode(std::ostream &) override {}

  std::shared_ptr<AbstractNode> replacement;
  int foldCount = 0;
};

} // namespace zolv::compiler::testing
