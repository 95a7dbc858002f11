// The raw line editor of the interactive loop on a terminal: one line read
// key by key with a cursor, deletion, history browsing and a coloured echo,
// the whole line redrawn after every change. The update check's notice is
// shown when it arrives.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zolv {

namespace runtime {
class ReplUpdateCheck;
}

// True with the line in `line` (possibly empty; "" after Ctrl+C); false at
// the end of input (Ctrl+D or Ctrl+Z on an empty line, a failed read). The
// coloured prompt is printed; the plain prompt's length is the column where
// the text starts. A non-empty line entered with Enter joins the history.
bool readConsoleLine(const std::string &colouredPrompt, const std::string &plainPrompt,
                     std::vector<std::string> &history, std::string &line, runtime::ReplUpdateCheck *updateCheck);

// Writes the whole line again: prompt, coloured text, erase to the end of
// the line, and the cursor placed by counting characters.
void redrawConsoleLine(const std::string &colouredPrompt, const std::string &plainPrompt,
                       const std::vector<std::string> &buffer, std::size_t cursor);

} // namespace zolv
