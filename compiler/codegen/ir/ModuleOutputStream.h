// zir::ModuleOutputStream: a std::ostream whose text becomes the lines of a
// zir::Module as it is written. "declare" lines and pooled string constant
// lines are held back; finish() adds only those whose symbol a written line
// names and the module does not define, each declaration once.
#pragma once

#include <ostream>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zolv::compiler::zir {

class Module;

// The symbol a "declare" line declares ("declare void @f(i8*)" gives "@f")
// or a runtime variable's line ("@v = external constant i64" gives "@v");
// empty for any other line.
std::string_view declaredSymbolName(std::string_view line);
// The name of a pooled string constant definition line of the exact form
// "@.str" N " = internal constant [" L " x i8] c\"...\"" ("@.str" N); empty
// for any other line.
std::string_view stringConstantName(std::string_view line);

class ModuleOutputStream : public std::ostream {
public:
  class Buffer : public std::streambuf {
  public:
    explicit Buffer(Module &module);
    ~Buffer() override;

    void appendLine(std::string line);
    void appendIndentedLine(std::string_view line);
    void deferDeclaration(std::string_view line);
    void finish();

  protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char *characters, std::streamsize count) override;

  private:
    void splitIntoLines(const char *characters, std::size_t count);
    void appendWholeLine(std::string_view line);
    void addLine(std::string_view line);
    void flushDeferredLines();

    Module &module_;
    std::string partialLine_;
    std::string indentedLine_;  // reused by appendIndentedLine
    std::vector<std::string> declarationLines_;
    std::vector<std::string> constantLines_;
    std::vector<std::string_view> deferredDeclarations_;
    struct TextHash {
      using is_transparent = void;
      std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_set<std::string, TextHash, std::equal_to<>> referencedSymbols_;
    std::unordered_set<std::string, TextHash, std::equal_to<>> definedSymbols_;
    bool finished_ = false;
  };

  // The module must outlive the stream.
  explicit ModuleOutputStream(Module &module);
  // Finishes the module unless finish() did; never throws.
  ~ModuleOutputStream() override;

  // One complete line, without its line break.
  void appendLine(std::string line) { buffer_.appendLine(std::move(line)); }
  // The same for the line after four spaces of indentation, built in a
  // buffer the stream keeps.
  void appendIndentedLine(std::string_view line) { buffer_.appendIndentedLine(line); }
  // A candidate declaration; the viewed text must live until finish().
  void deferDeclaration(std::string_view line) { buffer_.deferDeclaration(line); }
  // Completes the module; later calls do nothing.
  void finish();

private:
  Buffer buffer_;
};

}  // namespace zolv::compiler::zir
