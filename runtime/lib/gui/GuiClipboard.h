// Text exchange with the clipboard for a window: putting UTF-8 text on it,
// reading it back (waiting up to a second for the owner), and the text box
// commands that use them. A window without a native window has no
// clipboard. Every failure answers false; nothing is raised.
#pragma once

#include "runtime/lib/gui/GuiWindowState.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
std::int64_t zolv_gui_windows_Window_copyToClipboard(void *window, const char *text);
char *zolv_gui_windows_Window_readFromClipboard(void *window);
}

namespace zolv::runtime::gui::windows {

// How long a read waits for the clipboard's owner at each step.
inline constexpr std::int32_t ClipboardTimeoutMs = 1000;

// Latin-1 bytes as UTF-8.
std::string latin1ToUtf8(std::string_view text);

// Replaces the clipboard's content with the text; false without a native
// window, for a text above 16 MiB, or when the selection was not had.
bool setClipboardText(GuiWindowState &state, std::string_view text);
// The clipboard's text as UTF-8, up to its first NUL; `out` is empty
// whenever the answer is false.
bool readClipboardText(GuiWindowState &state, std::string &out);

// Copies a text box's selection; a password box never gives its text away.
bool copyTextBoxSelection(GuiWindowState &state, void *box);
// Inserts the clipboard's text into a text box as one line: carriage
// returns go, line feeds become spaces.
bool pasteIntoTextBox(GuiWindowState &state, void *box);

} // namespace zolv::runtime::gui::windows
