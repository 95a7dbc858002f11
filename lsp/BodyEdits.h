// Which functions of a document an edit left as they were: the document cut
// into its top-level function definitions whose header is one line ending in
// ":" (the header, the body lines up to the next line that starts in the
// first column) and the rest, its outline.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zolv::lsp {

struct FunctionBodySpan {
  std::size_t headerLine = 0;  // from 1
  std::size_t endLine = 0;     // the first line after the body
  std::string_view body;       // the body lines, each with its line feed
};

struct DocumentOutline {
  // Every line that is no function body, in order, each after an "L"; a
  // body is the line "B". (Only the last line may lack its line feed.)
  std::string outline;
  std::vector<FunctionBodySpan> bodies;
  std::size_t lineCount = 0;
};

// The outline of the text; its views point into text.
DocumentOutline outlineDocument(std::string_view text);

// True when the body may change without another definition of the document
// reading the change: no word of it opens a nested declaration (function,
// class, interface, enum, annotation, property, event, signal, operator),
// an import, a lambda, a query, a generator or an asynchronous step, or is a
// modifier only a declaration takes (static, native).
bool bodyStaysLocal(std::string_view body);

// By line of the new text (from 1; index 0 unused): false on the lines of
// each function whose body differs from the old text's, true elsewhere.
// Empty when the edit may reach further: the outlines differ, or a changed
// body (old or new) is not bodyStaysLocal.
std::vector<bool> linesOfUnchangedDefinitions(std::string_view oldText, std::string_view newText);

} // namespace zolv::lsp
