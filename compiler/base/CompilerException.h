// CompilerException: the one diagnostic type of every compiler stage.
#pragma once

#include "compiler/base/Token.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace zolv::compiler {

class CompilerException : public std::exception {
public:
  static constexpr std::int32_t SyntaxErrorKind = 0;
  static constexpr std::int32_t TypeErrorKind = 1;
  static constexpr std::int32_t GeneralErrorKind = 2;

  struct Frame {
    std::string description;
    std::string displayPath;
    std::int32_t line = 0;
    std::int32_t column = 0;
  };

  CompilerException(const TokenPtr &token, std::string message, std::int32_t kind = GeneralErrorKind,
                    std::string errorTypeName = {}, std::string extraText = {});
  CompilerException(const CompilerException &) = default;
  CompilerException &operator=(const CompilerException &) = default;
  ~CompilerException() override;

  const char *what() const noexcept override { return fullText_.c_str(); }

  const std::string &message() const { return message_; }
  std::int32_t kind() const { return kind_; }
  bool hasPosition() const { return hasPosition_; }
  const std::string &displayPath() const { return displayPath_; }
  std::int32_t line() const { return line_; }
  std::int32_t column() const { return column_; }
  const std::string &nearText() const { return nearText_; }
  // The near text as the program's reader knows it: a construct the parser
  // stands for by an internal name (a lambda, a literal, a comprehension, a
  // cast) shows as its own words ("lambda", "list literal", "as Int").
  std::string shownNearText() const;
  const std::string &errorTypeName() const { return errorTypeName_; }
  const std::vector<Frame> &frames() const { return frames_; }
  const std::string &extraText() const { return extraText_; }

  // Appends a context frame; the full text does not change.
  void addFrame(const std::string &description, const std::string &sourceName, std::int32_t line,
                std::int32_t column);

  // "SyntaxError", "TypeError", else errorTypeName or "Exception".
  std::string kindTypeName() const;
  // errorTypeName when set, else the kind's name (what a test report records).
  std::string reportedTypeName() const;

private:
  std::string fullText_;
  std::string message_;
  std::int32_t kind_ = GeneralErrorKind;
  bool hasPosition_ = false;
  std::string displayPath_;
  std::int32_t line_ = 0;
  std::int32_t column_ = 0;
  std::string nearText_;
  std::string errorTypeName_;
  std::vector<Frame> frames_;
  std::string extraText_;
};

} // namespace zolv::compiler
