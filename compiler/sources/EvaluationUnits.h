// Evaluation units (interactive chunks, run-time snippets) and the freshness
// of generated files against the sources they were made from: an evaluation
// unit or an in-memory source counts as written at the process's reference
// time. Internal to the class loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zolv::compiler {

class Context;
class Token;

// "<REPL>.zv", "<REPL-...>.zv", "repl_chunk_" + digits, "zolv_eval.zv", or
// "zolv_eval_..." / "zolv_compile_..." with the extension ".zv".
bool isEvalUnitSource(std::string_view pathText);
// An in-memory text held for a client (an editor's unsaved document), not
// one this process generated nor an evaluation unit's: it has no write time,
// and any process may have compiled another text of the path (the saved
// file, say) since this one started, so no file in the caches is known to
// follow it.
bool isClientSourceText(std::string_view sourcePathText);
// The time is not older than the source (the reference time for evaluation
// units and in-memory sources, the time of its registration for a text this
// process generated); true for an empty path, false for a missing one.
bool isNotOlderThanSource(std::string_view sourcePathText, std::int64_t time);
// The file exists and is not older than sourceA, nor than sourceB when that
// belongs to another source unit. A file this process confirmed (below) counts
// as written when it was confirmed, as long as it is not written again. A
// client's in-memory text has no time: only a file this process confirmed
// since the text was registered, and not written again, follows it. A text
// this process holds in memory for the file must be the file's.
bool isGeneratedFileCurrent(const std::filesystem::path &file, std::string_view sourceA, std::string_view sourceB);
// The generator wrote the file, or found it already holding the text its
// sources give and left it alone (keeping its time stamp, and the objects
// compiled from it): for the rest of the process it is as current as if
// written now, and follows the in-memory texts registered so far.
void noteGeneratedFileConfirmed(const std::filesystem::path &file);
// The canonical path of the source unit that requests an instance: the
// token's unit or the context's, preferring evaluation units and user code.
std::string requestingSourceUnit(const std::shared_ptr<Context> &context, const std::shared_ptr<Token> &token);

} // namespace zolv::compiler
