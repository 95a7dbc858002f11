#include "compiler/semantic/generics/TemplateSource.h"

#include "compiler/base/CompilerException.h"
#include "compiler/base/SourcePaths.h"
#include "compiler/base/StartupState.h"
#include "compiler/codegen/declarations/AssignmentNode.h"
#include "compiler/codegen/declarations/DeclarationNode.h"
#include "compiler/codegen/module/FileNode.h"
#include "compiler/codegen/module/GlobalTyping.h"
#include "compiler/codegen/nodes/ValueExpressionNode.h"
#include "compiler/codegen/statements/ClassNode.h"
#include "compiler/codegen/statements/ForeignModuleGlobals.h"
#include "compiler/codegen/statements/FunctionNode.h"
#include "compiler/codegen/statements/MethodNode.h"
#include "compiler/context/Context.h"
#include "compiler/context/ThreadTypeQueryCaches.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/codegen/statements/SyntaxTreeParts.h"
#include "compiler/context/ClassLoaderFacade.h"
#include "compiler/sources/SourceContents.h"
#include "compiler/sources/SourceManager.h"
#include "compiler/syntax/GeneratedSourceUnits.h"
#include "compiler/syntax/Tokenizer.h"
#include "compiler/syntax/TreeGenerator.h"

#include <algorithm>
#include <optional>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

namespace zolv::compiler {

namespace template_source_detail {

bool isClassicAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool isClassicSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool validIndex(const SourceLineList &lines, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < lines.size();
}

// Walks the leading header lines of a file: calls visit(index, insideComment)
// for every line taken, in order, and returns the number of lines taken.
template <class Visit>
std::size_t walkFileHeader(const SourceLineList &lines, Visit &&visit) {
  bool insideBlockComment = false;
  std::size_t index = 0;
  for (; index < lines.size(); ++index) {
    const std::string line = trimWhitespace(lines[index]);
    if (insideBlockComment) {
      visit(index, true);
      if (line.size() >= 2 && line.find("*/") != std::string::npos) insideBlockComment = false;
      continue;
    }
    if (line.empty() || line.front() == '#') {
      visit(index, true);
    } else if (line.starts_with("/*")) {
      visit(index, true);
      insideBlockComment = line.find("*/") == std::string::npos;
    } else if (line.starts_with("package ") || line.starts_with("import ")) {
      visit(index, false);
    } else {
      break;
    }
  }
  return index;
}

// One mark per line, set on the file's header lines.
std::vector<bool> fileHeaderMarks(const SourceLineList &lines) {
  std::vector<bool> marks(lines.size(), false);
  walkFileHeader(lines, [&](std::size_t index, bool) { marks[index] = true; });
  return marks;
}

// The lines before end, each followed by "\n"; an unmarked line is left
// blank, so that every marked line keeps its line number.
std::string markedLinesText(const SourceLineList &lines, const std::vector<bool> &marks, int end) {
  std::string text;
  for (int k = 0; k < end; ++k) {
    if (marks[k]) text += lines[k];
    text += "\n";
  }
  return text;
}

// The trimmed rest of a header line after its keyword.
std::string headerValue(std::string_view line, std::size_t keywordLength) {
  return trimWhitespace(line.substr(keywordLength));
}

// A shared text view of the contents for a tokenizer.
std::shared_ptr<const std::string> sharedTextOf(const std::shared_ptr<const SourceContents> &contents) {
  return std::shared_ptr<const std::string>(contents, &contents->text);
}

std::unordered_set<std::string> moduleVariableNamesOf(const std::string &path);
std::unordered_map<std::string, std::int32_t> moduleVariableLinesOf(const std::string &path);

// The name tokens of a statement that begins with the token at column 1 and
// defines module variables ("X = ", "X += ", "X as T", "const X = ", the
// names of a tuple assignment "A, B = "); the tokenizer has then read the
// names. None otherwise.
std::vector<TokenPtr> definedModuleVariables(Tokenizer &tokenizer, const TokenPtr &first) {
  if (!first || first->column != 1) return {};
  TokenPtr name = first;
  if (name->type == TokenTypes::KEYWORD && (name->text == "const" || name->text == "var")) name = tokenizer.nextToken();
  if (!name || name->type != TokenTypes::IDENTIFIER) return {};
  std::vector<TokenPtr> names{name};
  TokenPtr next = tokenizer.peekToken();
  if (next && next->text == "as") return names;
  // A tuple assignment: names and commas up to a plain '='.
  while (next && next->text == "," && name == first) {
    tokenizer.nextToken();
    const TokenPtr another = tokenizer.nextToken();
    if (!another || another->type != TokenTypes::IDENTIFIER) return {};
    names.push_back(another);
    next = tokenizer.peekToken();
    if (next && next->text == "=") return names;
  }
  if (names.size() > 1) return {};
  if (!next || next->type != TokenTypes::OPERATOR || next->text.empty() || next->text.back() != '=') return {};
  const std::string &text = next->text;
  const bool comparison = text == "==" || text == "!=" || text == "<=" || text == ">=" || text == "===" || text == "!==";
  return comparison ? std::vector<TokenPtr>{} : names;
}

// The lines (0-based) of the file's top-level definitions of its module
// variables: each statement at column 1 that declares or assigns a plain
// name, through the end of its last line.
std::vector<bool> moduleDefinitionLines(const std::shared_ptr<const SourceContents> &contents, const std::string &path) {
  std::vector<bool> marks(contents->lines.size(), false);
  const auto mark = [&](std::int32_t from, std::int32_t to) {
    for (std::int32_t line = from; line <= to; ++line)
      if (line >= 1 && static_cast<std::size_t>(line) <= marks.size()) marks[line - 1] = true;
  };
  try {
    TokenizerPtr tokenizer = makeTokenizerFromText(sharedTextOf(contents), path);
    bool lineStart = true;
    std::int32_t start = 0;
    std::int32_t last = 0;
    int depth = 0;
    for (TokenPtr token = tokenizer->nextToken(); token; token = tokenizer->nextToken()) {
      if (token->type == TokenTypes::COMMENT) continue;
      if (start != 0) {
        if (token->type == TokenTypes::LINE_RETURN && depth <= 0) {
          mark(start, last);
          start = 0;
          lineStart = true;
          continue;
        }
        if (token->type != TokenTypes::LINE_RETURN) {
          last = token->line;
          if (token->text == "(" || token->text == "[" || token->text == "{") ++depth;
          if (token->text == ")" || token->text == "]" || token->text == "}") --depth;
        }
        continue;
      }
      if (token->type == TokenTypes::LINE_RETURN) {
        lineStart = true;
        continue;
      }
      const bool first = lineStart;
      lineStart = false;
      const std::vector<TokenPtr> names = first ? definedModuleVariables(*tokenizer, token) : std::vector<TokenPtr>{};
      if (names.empty()) continue;
      start = token->line;
      last = names.back()->line;
      depth = 0;
    }
    if (start != 0) mark(start, last);
  } catch (const std::exception &) {
    // A text that does not tokenize: none.
    return std::vector<bool>(contents->lines.size(), false);
  }
  return marks;
}

// A scope below the caller's file-level scope that holds the module
// variables of the file at path, each of the type that file gives it, for a
// copy of that file's generic function or method: the copy then reads and
// writes them where that file keeps them (ForeignModuleGlobals). The caller's
// own module variables stay hidden there; those that the definitions do not
// type are declared there for the parse alone, and marked so. The caller's
// scope itself when the file is the caller's, declares no module variable,
// or its definitions cannot be parsed (then the copy refuses to write them).
// The definitions are parsed and typed below typingParent (the caller's
// scope when it is null).
std::shared_ptr<Context> declaringModuleScope(const std::string &path, const std::shared_ptr<Context> &callerFile,
                                              const std::shared_ptr<Context> &typingParent = nullptr) {
  if (!callerFile || path.empty()) return callerFile;
  SourceManager &sources = SourceManager::instance();
  const std::string declaring = sources.canonicalPath(path);
  if (declaring.empty() || declaring == sources.canonicalPath(callerFile->sourcePath())) return callerFile;
  // A copy made inside another copy of the same file's (a generic function
  // that a generic method calls) sees the scope that one was parsed below.
  if (addressesModuleVariablesOf(*callerFile, path)) return callerFile;
  const std::unordered_set<std::string> names = moduleVariableNamesOf(path);
  if (names.empty()) return callerFile;
  const std::shared_ptr<const SourceContents> contents = sourceLinesOf(path);
  if (!contents) return callerFile;
  // The header and the definitions, every line at its line number.
  std::vector<bool> marks = moduleDefinitionLines(contents, path);
  const std::vector<bool> header = fileHeaderMarks(contents->lines);
  for (std::size_t i = 0; i < marks.size() && i < header.size(); ++i) marks[i] = marks[i] || header[i];
  auto text = std::make_shared<const std::string>(markedLinesText(contents->lines, marks, static_cast<int>(marks.size())));
  // Parsed and typed in scopes of the declaring file that do not see the
  // caller's variables; the boundary keeps the parser's redefinition checks
  // to the file, as in its own compile.
  const NameSet callerNames = callerFile->variablesHiddenFrom(declaring, 0);
  auto boundary = std::make_shared<Context>(typingParent ? typingParent : callerFile);
  notePrivateScope(boundary.get());
  boundary->setSourcePath(declaring);
  boundary->setHiddenOuterVariables(callerNames);
  boundary->markFunctionScope();
  readSourceHeaderDeclarations(path).applyTo(boundary);
  // A definition may call the file's functions (FLOOR, CEILING = limits()).
  ClassLoader::declareSourceUnitFunctions(declaring, *boundary);
  std::shared_ptr<FileNode> file;
  try {
    TreeGenerator parser(path, makeTokenizerFromText(std::move(text), path), boundary, true);
    parser.typeResolutionDisabled = true;
    parser.generateTree();
    file = std::dynamic_pointer_cast<FileNode>(parser.root);
  } catch (const std::exception &) {
    return callerFile;
  }
  if (!file || !file->context) return callerFile;
  const std::shared_ptr<Context> &parsed = file->context;
  // Each variable typed as the file's module generator types it; one that
  // cannot be typed so is left out (and refused where a copy names it).
  std::unordered_map<std::string, std::string> types;
  NameSet untyped;
  std::optional<GlobalTypeResolver> resolver;
  try {
    resolver.emplace(file->children, parsed);
  } catch (const std::exception &) {
    resolver.reset();
  }
  for (const std::string &name : names) {
    std::string type;
    try {
      if (resolver && parsed->isDeclaredInThisScope(name)) {
        if (parsed->variableType(name) == autoTypedVariableMarker) resolver->resolve(name);
        type = parsed->variableType(name);
      }
    } catch (const std::exception &) {
      type.clear();
    }
    if (type.empty() || type == autoTypedVariableMarker) untyped.insert(name);
    else types.emplace(name, std::move(type));
  }
  // The scope the copies are parsed below: the variables with their kinds
  // and the lines of their first definitions.
  auto holder = std::make_shared<Context>(callerFile);
  notePrivateScope(holder.get());
  holder->setSourcePath(declaring);
  holder->setFileScope(true);
  holder->setHiddenOuterVariables(callerNames);
  for (const auto &[name, type] : types) {
    holder->declareVariable(name, type);
    if (parsed->isConstant(name)) holder->markConstant(name);
    else if (parsed->isReadonlyVariable(name)) holder->markReadonlyVariable(name);
    if (parsed->ownVarDeclaredVariables().contains(name)) holder->markVarDeclaredVariable(name);
  }
  // Those that cannot be typed are known to the parse, so that each use
  // of one is refused by its own name (refuseUntypedModuleVariables).
  for (const std::string &name : untyped) holder->declareVariable(name, std::string(autoTypedVariableMarker));
  // The first definitions' lines, those of a tuple assignment too.
  for (const auto &[name, line] : moduleVariableLinesOf(path))
    if (names.contains(name)) holder->noteVariableDeclarationLine(name, line);
  registerForeignModuleScope(holder, {untyped.begin(), untyped.end()});
  return holder;
}

// Parses the text below a new Context under the caller's file-level scope,
// the declaring file's header applied; the template flag set. While it is
// parsed, the caller's module variables that the declaration at its line
// does not see stay hidden (see hideVariablesUnseenAt).
std::shared_ptr<FileNode> parseTemplateText(const std::string &path, std::shared_ptr<const std::string> text,
                                            const SourceHeaderDeclarations &header,
                                            const std::shared_ptr<Context> &callerContext,
                                            std::int32_t declarationLine) {
  const std::shared_ptr<Context> callerFile = fileLevelScopeOf(callerContext);
  const std::shared_ptr<Context> outer = template_source_detail::declaringModuleScope(path, callerFile);
  auto scope = std::make_shared<Context>(outer);
  if (outer != callerFile) scope->setSourcePath(callerFile->sourcePath());
  // Nothing outside the copy sees this scope or the scopes parsed below it.
  notePrivateScope(scope.get());
  header.applyTo(scope);
  auto tokenizer = makeTokenizerFromText(std::move(text), path);
  TreeGenerator parser(path, tokenizer, scope, true);
  parser.typeResolutionDisabled = true;
  hideVariablesUnseenAt(*scope, path, declarationLine);
  parser.generateTree();
  scope->setHiddenOuterVariables({});
  if (parser.root) checkModuleVariableUses(*parser.root, path, *scope);
  return std::dynamic_pointer_cast<FileNode>(parser.root);
}

// The text extracted for the declaration, else the whole file; null when
// neither exists.
std::shared_ptr<const std::string> templateTextOrFile(const std::string &path, std::string extracted) {
  if (!extracted.empty()) return std::make_shared<const std::string>(std::move(extracted));
  std::shared_ptr<const SourceContents> contents = loadSourceLines(path);
  return contents ? sharedTextOf(contents) : nullptr;
}

std::string simpleOwnerName(const std::string &owner) {
  const std::size_t dot = owner.rfind('.');
  return dot == std::string::npos ? owner : owner.substr(dot + 1);
}

}  // namespace template_source_detail

std::shared_ptr<const SourceContents> sourceLinesOf(const std::string &path) {
  if (path.empty()) return nullptr;
  try {
    return loadSourceLines(path);
  } catch (const std::exception &) {
    return nullptr;
  }
}

bool readSourceText(const std::string &path, std::string &text) {
  std::shared_ptr<const SourceContents> contents = sourceLinesOf(path);
  if (!contents) return false;
  text = contents->text;
  return true;
}

unsigned lineIndentWidth(std::string_view rawLine) {
  unsigned width = 0;
  for (char c : rawLine) {
    if (c == ' ') {
      width += 1;
    } else if (c == '\t') {
      width += 4;
    } else {
      break;
    }
  }
  return width;
}

bool isCommentLine(std::string_view trimmedLine) {
  return !trimmedLine.empty() &&
         (trimmedLine.front() == '#' || trimmedLine.front() == '*' || trimmedLine.starts_with("/*"));
}

bool isDefLineFor(std::string_view trimmedLine, std::string_view name) {
  using namespace template_source_detail;
  // The first "def " that does not end a longer word.
  if (trimmedLine.size() < 4) return false;
  const std::size_t position = trimmedLine.find("def ");
  if (position == std::string_view::npos) return false;
  if (position > 0 && (isClassicAlnum(trimmedLine[position - 1]) || trimmedLine[position - 1] == '_')) return false;
  // Blanks, then the whole name, then the end, '(', '<' or a blank.
  std::size_t i = position + 4;
  while (i < trimmedLine.size() && isClassicSpace(trimmedLine[i])) ++i;
  const std::string_view rest = trimmedLine.substr(i);
  if (!rest.starts_with(name)) return false;
  if (rest.size() == name.size()) return true;
  const char after = rest[name.size()];
  return after == '(' || after == '<' || isClassicSpace(after);
}

int declarationStartLine(const SourceLineList &lines, int index) {
  using namespace template_source_detail;
  if (!validIndex(lines, index)) return index;
  const unsigned width = lineIndentWidth(lines[index]);
  while (index > 0) {
    const std::string above = trimWhitespace(lines[index - 1]);
    if (above.empty() || (lineIndentWidth(lines[index - 1]) == width && above.front() == '@')) {
      --index;
      continue;
    }
    break;
  }
  return index;
}

int headerEndLine(const SourceLineList &lines, int index) {
  using namespace template_source_detail;
  if (!validIndex(lines, index)) return index;
  int depth = 0;
  const unsigned base = lineIndentWidth(lines[static_cast<std::size_t>(index)]);
  for (std::size_t j = static_cast<std::size_t>(index); j < lines.size(); ++j) {
    const std::string trimmed = trimWhitespace(lines[j]);
    if (trimmed.empty() || isCommentLine(trimmed)) continue;
    // A declaration without a body (an abstract method) ends at its line:
    // the next member's header is not its own.
    if (j > static_cast<std::size_t>(index) && depth == 0 && lineIndentWidth(lines[j]) <= base) return index;
    for (char c : lines[j]) {
      if (c == '(' || c == '<' || c == '[') {
        ++depth;
      } else if (c == ')' || c == '>' || c == ']') {
        if (depth > 0) --depth;
      } else if (c == ':' && depth == 0) {
        return static_cast<int>(j);
      }
    }
  }
  return index;
}

int blockEndLine(const SourceLineList &lines, int headerEnd, int headerStart) {
  using namespace template_source_detail;
  if (!validIndex(lines, headerEnd)) return headerEnd;
  const int baseLine = validIndex(lines, headerStart) && headerStart <= headerEnd ? headerStart : headerEnd;
  const unsigned base = lineIndentWidth(lines[baseLine]);
  for (std::size_t j = static_cast<std::size_t>(headerEnd) + 1; j < lines.size(); ++j) {
    const std::string trimmed = trimWhitespace(lines[j]);
    if (trimmed.empty() || isCommentLine(trimmed)) continue;
    if (lineIndentWidth(lines[j]) <= base) return static_cast<int>(j);
  }
  return static_cast<int>(lines.size());
}

std::vector<std::string> fileHeaderLines(const SourceLineList &lines) {
  std::vector<std::string> taken;
  template_source_detail::walkFileHeader(lines, [&](std::size_t index, bool) { taken.emplace_back(lines[index]); });
  return taken;
}

namespace template_source_detail {

// The index of the first line that defines the function; -1 when none does.
int firstDefLine(const SourceLineList &lines, std::string_view functionName) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (isDefLineFor(trimWhitespace(lines[i]), functionName)) return static_cast<int>(i);
  return -1;
}

}  // namespace template_source_detail

std::string genericFunctionSourceText(const std::string &path, const std::string &functionName, int lineHint) {
  // The lines.
  std::shared_ptr<const SourceContents> contents = sourceLinesOf(path);
  if (!contents || contents->lines.empty()) return {};
  const SourceLineList &lines = contents->lines;
  // The def line: the hinted one, else the first for the name.
  const int def = lineHint >= 1 && static_cast<std::size_t>(lineHint - 1) < lines.size()
                      ? lineHint - 1
                      : template_source_detail::firstDefLine(lines, functionName);
  if (def < 0 || !isDefLineFor(trimWhitespace(lines[def]), functionName)) return {};
  // The header and the declaration, every line at its own line number.
  std::vector<bool> keep = template_source_detail::fileHeaderMarks(lines);
  const int end = blockEndLine(lines, headerEndLine(lines, def), def);
  for (int k = declarationStartLine(lines, def); k < end; ++k) keep[k] = true;
  return template_source_detail::markedLinesText(lines, keep, end);
}

std::string genericMethodSourceText(const std::string &path, const std::string &ownerClass,
                                    const std::string &methodName, int lineHint) {
  using namespace template_source_detail;
  // The lines and what to look for.
  std::shared_ptr<const SourceContents> contents = sourceLinesOf(path);
  if (!contents || contents->lines.empty()) return {};
  const SourceLineList &lines = contents->lines;
  const std::string simple = simpleOwnerName(ownerClass);
  const std::string pattern = methodName + "(";
  // The method line: the hinted one, else the first holding "name(".
  int method = -1;
  if (lineHint >= 1 && static_cast<std::size_t>(lineHint - 1) < lines.size()) {
    method = lineHint - 1;
  } else {
    for (std::size_t i = 0; i < lines.size() && method < 0; ++i) {
      if (trimWhitespace(lines[i]).find(pattern) != std::string::npos) method = static_cast<int>(i);
    }
  }
  if (method < 0 || trimWhitespace(lines[method]).find(pattern) == std::string::npos) return {};
  // The class line: the nearest less-indented "class " line above naming the class.
  const unsigned methodIndent = lineIndentWidth(lines[method]);
  int classLine = -1;
  for (int c = method - 1; c >= 0 && classLine < 0; --c) {
    const std::string trimmed = trimWhitespace(lines[c]);
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.starts_with("/*") || trimmed.front() == '*' ||
        trimmed == "*/") {
      continue;
    }
    if (lineIndentWidth(lines[c]) >= methodIndent || trimmed.size() < 6) continue;
    if (trimmed.find("class ") == std::string::npos) continue;
    if (simple.empty() || trimmed.find(simple) != std::string::npos) classLine = c;
  }
  if (classLine < 0) return {};
  // The header, the class line and the method, every line at its own line
  // number: the lines left out become blank lines.
  std::vector<bool> keep = fileHeaderMarks(lines);
  for (int k = declarationStartLine(lines, classLine); k <= classLine; ++k) keep[k] = true;
  const int end = blockEndLine(lines, headerEndLine(lines, method), method);
  for (int k = declarationStartLine(lines, method); k < end; ++k) keep[k] = true;
  return markedLinesText(lines, keep, end);
}

std::string methodBodySourceText(const std::string &path, int declarationLine) {
  std::shared_ptr<const SourceContents> contents = sourceLinesOf(path);
  if (!contents) return {};
  const SourceLineList &lines = contents->lines;
  if (declarationLine < 1 || static_cast<std::size_t>(declarationLine - 1) >= lines.size()) return {};
  const int header = headerEndLine(lines, declarationLine - 1);
  const int end = blockEndLine(lines, header, declarationLine - 1);
  if (header + 1 >= end) return {};
  // Blank lines up to the body, then each body line without the def line's
  // indentation plus one level (blanks and tabs count 1 each here).
  const std::size_t cut = lineIndentWidth(lines[declarationLine - 1]) + 4;
  std::string text(static_cast<std::size_t>(header) + 1, '\n');
  for (int j = header + 1; j < end; ++j) {
    std::string_view line = lines[j];
    std::size_t removed = 0;
    while (removed < cut && removed < line.size() && (line[removed] == ' ' || line[removed] == '\t')) ++removed;
    text += line.substr(removed);
    text += "\n";
  }
  return text;
}

SourceHeaderDeclarations readSourceHeaderDeclarations(const std::string &path) {
  using namespace template_source_detail;
  SourceHeaderDeclarations header;
  std::shared_ptr<const SourceContents> contents = sourceLinesOf(path);
  if (!contents) return header;
  // The header lines as fileHeaderLines takes them, so that a leading block
  // comment does not hide the package and imports after it.
  walkFileHeader(contents->lines, [&](std::size_t index, bool isComment) {
    if (isComment) return;
    const std::string line = trimWhitespace(contents->lines[index]);
    if (line.starts_with("package ")) {
      header.package = headerValue(line, 8);
      return;
    }
    std::string imported = headerValue(line, 7);
    if (std::find(header.imports.begin(), header.imports.end(), imported) == header.imports.end()) {
      header.imports.push_back(std::move(imported));
    }
  });
  return header;
}

void SourceHeaderDeclarations::applyTo(const std::shared_ptr<Context> &context) const {
  if (!context) return;
  if (!package.empty()) context->setPackageName(package);
  for (const std::string &imported : imports) context->addImportedPackage(imported);
}

void SourceHeaderDeclarations::applyToTree(const std::shared_ptr<AbstractNode> &node) const {
  if (!node) return;
  applyTo(node->context);
  for (const auto &part : directSyntaxParts(*node)) applyToTree(part);
}

std::shared_ptr<Context> fileLevelScopeOf(const std::shared_ptr<Context> &context) {
  if (!context) return nullptr;
  // Each chunk of the interactive loop has a file scope of its own, below
  // those of the chunks before it; the innermost one holds every variable
  // of the session.
  const bool interactive = isReplUnitPath(context->sourcePath());
  std::shared_ptr<Context> scope = context;
  while (!(interactive && scope->isFileScope()) && scope->parent() &&
         scope->parent()->sourcePath() == context->sourcePath())
    scope = scope->parent();
  return scope;
}

std::shared_ptr<Context> declaringModuleScope(const std::string &path, const std::shared_ptr<Context> &callerFile,
                                              const std::shared_ptr<Context> &typingParent) {
  return template_source_detail::declaringModuleScope(path, callerFile, typingParent);
}

std::shared_ptr<Context> instanceTypingRoot(const std::string &instancePath) {
  auto root = std::make_shared<Context>(nullptr);
  root->setSourcePath(instancePath);
  return root;
}

std::shared_ptr<Context> instanceParseScope(const std::string &instancePath, const std::string &unit,
                                            std::int32_t classLine, const std::shared_ptr<Context> &given) {
  // A class an eval snippet declares sees the snippet's variables as the
  // snippet's own code does, not through its text.
  if (unit.empty() || isEvalUnitPath(std::filesystem::path(unit)) ||
      template_source_detail::moduleVariableNamesOf(unit).empty())
    return nullptr;
  // The instance's own scope, as its parse would make it, stands for the
  // caller: none of its variables is the declaring file's.
  std::shared_ptr<Context> base = chooseFileContext(instancePath, given, true);
  base->setSourcePath(instancePath);
  const std::shared_ptr<Context> holder =
      template_source_detail::declaringModuleScope(unit, base, instanceTypingRoot(instancePath));
  if (holder == base) return nullptr;
  auto scope = std::make_shared<Context>(holder);
  scope->setHiddenOuterVariables(holder->variablesHiddenFrom(holder->sourcePath(), classLine));
  return scope;
}

bool addressesModuleVariablesOf(const Context &scope, const std::string &path) {
  const Context *holder = foreignModuleScopeOf(scope);
  if (holder == nullptr || path.empty()) return false;
  SourceManager &sources = SourceManager::instance();
  return sources.canonicalPath(holder->sourcePath()) == sources.canonicalPath(path);
}

void hideVariablesUnseenAt(Context &scope, const std::string &path, std::int32_t declarationLine) {
  if (const std::shared_ptr<Context> &outer = scope.parent()) hideVariablesUnseenAt(scope, *outer, path, declarationLine);
}

void hideVariablesUnseenAt(Context &scope, const Context &variables, const std::string &path,
                           std::int32_t declarationLine) {
  if (!isReplUnitPath(path)) {
    // The scope of the declaring file's variables may name it by its
    // canonical path.
    SourceManager &sources = SourceManager::instance();
    const bool sameFile =
        !path.empty() && sources.canonicalPath(path) == sources.canonicalPath(variables.sourcePath());
    scope.setHiddenOuterVariables(variables.variablesHiddenFrom(sameFile ? variables.sourcePath() : path,
                                                                declarationLine));
    return;
  }
  const Context *outer = &variables;
  // The interactive loop's unit: the chunk's scopes hold the variables of
  // every chunk so far, carried without lines, and the line is one of the
  // session's text. A variable stays hidden when its first definition there
  // comes at or after the declaration, as in a script of the same lines.
  NameSet hidden;
  const auto firstLines = template_source_detail::moduleVariableLinesOf(path);
  OrderedNameMap<std::string> visible;
  outer->collectVisibleVariables(visible);
  for (const auto &[name, type] : visible) {
    const auto found = firstLines.find(name);
    if (declarationLine >= 1 && found != firstLines.end() && found->second >= declarationLine) hidden.insert(name);
  }
  scope.setHiddenOuterVariables(std::move(hidden));
}

namespace template_source_detail {

// The names of the file's module variables: those that a line of the top
// level (a statement at column 1) declares or assigns, "const X = 1",
// "X as Int = 0", "X = []", "X += 1". Kept per thread for the text read.
std::unordered_set<std::string> moduleVariableNamesOf(const std::string &path) {
  std::unordered_set<std::string> names;
  for (const auto &[name, line] : moduleVariableLinesOf(path)) names.insert(name);
  return names;
}

// Each of those names with the line of its first such statement.
std::unordered_map<std::string, std::int32_t> moduleVariableLinesOf(const std::string &path) {
  struct Scanned {
    std::shared_ptr<const SourceContents> contents;
    std::unordered_map<std::string, std::int32_t> lines;
  };
  thread_local std::unordered_map<std::string, Scanned> scanned;
  std::shared_ptr<const SourceContents> contents = sourceLinesOf(path);
  if (!contents) return {};
  Scanned &entry = scanned[path];
  if (entry.contents == contents) return entry.lines;
  entry.contents = contents;
  entry.lines.clear();
  try {
    TokenizerPtr tokenizer = makeTokenizerFromText(sharedTextOf(contents), path);
    bool lineStart = true;
    for (TokenPtr token = tokenizer->nextToken(); token; token = tokenizer->nextToken()) {
      if (token->type == TokenTypes::LINE_RETURN) {
        lineStart = true;
        continue;
      }
      if (token->type == TokenTypes::COMMENT) continue;
      const bool first = lineStart;
      lineStart = false;
      if (!first) continue;
      for (const TokenPtr &name : definedModuleVariables(*tokenizer, token)) entry.lines.try_emplace(name->text, name->line);
    }
  } catch (const std::exception &) {
    // A text that does not tokenize: what was found so far.
  }
  return entry.lines;
}

// A first assignment of a name the copy does not know is parsed as a
// declaration without a type: where the file's plain functions assign the
// module variable, the copy would declare a local.
bool isFirstAssignment(const AbstractNode &node) {
  const auto *declaration = dynamic_cast<const DeclarationNode *>(&node);
  return declaration && declaration->declaredType == autoTypedVariableMarker;
}

// The parameters and the variables declared with a type.
void collectDeclaredNames(const AbstractNode &node, std::unordered_set<std::string> &declared) {
  if (const auto *function = dynamic_cast<const FunctionNode *>(&node))
    for (const FunctionParam &parameter : function->parameters) declared.insert(parameter.name);
  if (const auto *method = dynamic_cast<const MethodNode *>(&node))
    for (const FunctionParam &parameter : method->parameters) declared.insert(parameter.name);
  if (dynamic_cast<const DeclarationNode *>(&node) && !isFirstAssignment(node)) declared.insert(node.text);
  for (const auto &part : directSyntaxParts(node)) collectDeclaredNames(*part, declared);
}

// The copy keeps the lines of its file, and no definition at column 1 lies
// inside a declaration's block: a variable the file defines first below the
// write is defined below the declaration too, and is none of its variables
// (its own compile declares a local there, as the copy does).
bool definedAbove(const std::unordered_map<std::string, std::int32_t> &moduleLines, const AbstractNode &write) {
  const auto found = moduleLines.find(write.text);
  if (found == moduleLines.end()) return false;
  return !write.token || found->second < write.token->line;
}

void refuseWrites(const AbstractNode &node, const std::unordered_map<std::string, std::int32_t> &moduleLines,
                  const std::unordered_set<std::string> &declared) {
  const bool write = isFirstAssignment(node) || dynamic_cast<const AssignmentNode *>(&node);
  if (write && definedAbove(moduleLines, node) && !declared.contains(node.text))
    throw CompilerException(node.token,
                            "Module variable '" + node.text +
                                "' cannot be written by a generic function or method used from another file",
                            CompilerException::SyntaxErrorKind);
  for (const auto &part : directSyntaxParts(node)) refuseWrites(*part, moduleLines, declared);
}

// A read of a variable by its name.
bool isNameRead(const AbstractNode &node) {
  const auto *value = dynamic_cast<const ValueExpressionNode *>(&node);
  return value && value->token && value->token->type == TokenTypes::IDENTIFIER && value->text == value->token->text;
}

// A name that the method's class has as a field (its own, not the module's).
bool namesOwnField(const AbstractNode &node) {
  if (!node.context) return false;
  const std::string owner = node.context->currentClassName();
  return !owner.empty() && node.context->hasField(owner, node.text);
}

void refuseUntypedUses(const AbstractNode &node, const std::unordered_set<std::string> &untyped,
                       const std::unordered_set<std::string> &declared) {
  const bool use = isFirstAssignment(node) || dynamic_cast<const AssignmentNode *>(&node) || isNameRead(node);
  if (use && untyped.contains(node.text) && !declared.contains(node.text) && !namesOwnField(node))
    throw CompilerException(node.token,
                            "Module variable '" + node.text +
                                "' cannot be read or written by a generic function or method used from another "
                                "file: its definitions do not give its type",
                            CompilerException::SyntaxErrorKind);
  for (const auto &part : directSyntaxParts(node)) refuseUntypedUses(*part, untyped, declared);
}

}  // namespace template_source_detail

void checkModuleVariableUses(const AbstractNode &copy, const std::string &path, const Context &scope) {
  using namespace template_source_detail;
  if (!addressesModuleVariablesOf(scope, path)) {
    refuseModuleVariableWrites(copy, path, scope);
    return;
  }
  const std::unordered_set<std::string> *untyped = untypedForeignModuleVariables(scope);
  if (untyped == nullptr || untyped->empty()) return;
  std::unordered_set<std::string> declared;
  collectDeclaredNames(copy, declared);
  refuseUntypedUses(copy, *untyped, declared);
}

void refuseModuleVariableWrites(const AbstractNode &copy, const std::string &path, const Context &scope) {
  using namespace template_source_detail;
  if (path.empty()) return;
  SourceManager &sources = SourceManager::instance();
  if (path == scope.sourcePath() || sources.canonicalPath(path) == sources.canonicalPath(scope.sourcePath())) return;
  const std::unordered_map<std::string, std::int32_t> moduleLines = moduleVariableLinesOf(path);
  if (moduleLines.empty()) return;
  std::unordered_set<std::string> declared;
  collectDeclaredNames(copy, declared);
  refuseWrites(copy, moduleLines, declared);
}

std::shared_ptr<FunctionNode> loadGenericFunctionTemplate(const std::string &path, const std::string &functionName,
                                                          std::int32_t declarationLine,
                                                          const std::shared_ptr<Context> &callerContext) {
  using namespace template_source_detail;
  const SourceHeaderDeclarations header = readSourceHeaderDeclarations(path);
  std::shared_ptr<const std::string> text = templateTextOrFile(path, genericFunctionSourceText(path, functionName, 0));
  if (!text) return nullptr;
  // A chunk of the interactive loop counts its lines from its own first
  // line; the copy is read from the session's text, where it stands lower.
  if (isReplUnitPath(path))
    if (const std::shared_ptr<const SourceContents> contents = sourceLinesOf(path))
      declarationLine = firstDefLine(contents->lines, functionName) + 1;
  std::shared_ptr<FileNode> file = parseTemplateText(path, std::move(text), header, callerContext, declarationLine);
  if (!file) return nullptr;
  for (const auto &child : file->children) {
    auto function = std::dynamic_pointer_cast<FunctionNode>(child);
    if (!function || function->text != functionName) continue;
    header.applyToTree(function);
    return function;
  }
  return nullptr;
}

std::shared_ptr<MethodNode> loadGenericMethodTemplate(const std::string &path, const std::string &ownerClass,
                                                      const std::string &methodName, int declarationLine,
                                                      const std::shared_ptr<Context> &callerContext) {
  using namespace template_source_detail;
  const SourceHeaderDeclarations header = readSourceHeaderDeclarations(path);
  std::shared_ptr<const std::string> text =
      templateTextOrFile(path, genericMethodSourceText(path, ownerClass, methodName, declarationLine));
  if (!text) return nullptr;
  std::shared_ptr<FileNode> file = parseTemplateText(path, std::move(text), header, callerContext, declarationLine);
  if (!file) return nullptr;
  const std::string simple = simpleOwnerName(ownerClass);
  for (const auto &child : file->children) {
    auto owner = std::dynamic_pointer_cast<ClassNode>(child);
    if (!owner || (owner->text != simple && owner->simpleName != simple)) continue;
    for (const auto &member : owner->children) {
      auto method = std::dynamic_pointer_cast<MethodNode>(member);
      if (!method || method->text != methodName) continue;
      if (declarationLine >= 1 && method->token && method->token->line != declarationLine) continue;
      header.applyTo(method->context);
      for (const auto &statement : method->children) header.applyToTree(statement);
      return method;
    }
  }
  return nullptr;
}

std::shared_ptr<MethodNode> methodNodeFromDeclaration(const GenericMethodDeclaration &declaration,
                                                      const std::shared_ptr<Context> &callerContext,
                                                      const TokenPtr &token) {
  // A scope below the caller's file with the declaring file's header.
  auto scope = std::make_shared<Context>(fileLevelScopeOf(callerContext));
  readSourceHeaderDeclarations(declaration.sourcePath).applyTo(scope);
  // One parameter per parameter type.
  std::vector<FunctionParam> parameters = declarationParameters(declaration, token, nullptr);
  // Modifiers and the node.
  std::vector<std::string> modifiers;
  if (declaration.isStatic) modifiers.emplace_back("static");
  if (declaration.isNative) modifiers.emplace_back("native");
  auto node = std::make_shared<MethodNode>(declaration.name, declaration.returnType, std::move(parameters),
                                           std::move(modifiers), std::vector<std::shared_ptr<AnnotationNode>>{},
                                           false, scope, token);
  // Generic parameters and the overload number.
  applyDeclarationGenerics(declaration, *node, *scope);
  return node;
}

std::vector<FunctionParam> declarationParameters(const GenericMethodDeclaration &declaration, const TokenPtr &token,
                                                 const TypeSubstitution *substitution) {
  std::vector<FunctionParam> parameters;
  for (std::size_t i = 0; i < declaration.parameterTypes.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    FunctionParam parameter;
    parameter.name = i < declaration.parameterNames.size() && !declaration.parameterNames[i].empty()
                         ? declaration.parameterNames[i]
                         : "arg" + std::to_string(i);
    parameter.type = substitution == nullptr ? declaration.parameterTypes[i]
                                             : substituteGenericParameters(declaration.parameterTypes[i],
                                                                           substitution->first, substitution->second);
    parameter.positionalVariadic = declaration.positionalVariadic && declaration.positionalVariadicIndex == index;
    parameter.namedVariadic = declaration.namedVariadic && declaration.namedVariadicIndex == index;
    parameter.notnull = i < declaration.notnullBits.size() && declaration.notnullBits[i];
    parameter.passingMode =
        i < declaration.passingModes.size() ? static_cast<std::uint8_t>(declaration.passingModes[i]) : 0;
    parameter.token = token;
    if (i < declaration.defaultValues.size()) parameter.defaultValueTokens = declaration.defaultValues[i];
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

void applyDeclarationGenerics(const GenericMethodDeclaration &declaration, MethodNode &node, Context &scope) {
  for (const GenericParameterEntry &entry : declaration.genericParameters) {
    node.genericParameters.push_back({entry.name, entry.constraint, entry.defaultType, entry.variadic, nullptr});
    scope.addGenericTypeParameter(entry.name);
  }
  node.setDuplicateIndex(declaration.overloadIndex);
}

}  // namespace zolv::compiler
