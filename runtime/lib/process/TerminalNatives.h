// The natives of zolv.gui.terminal.Terminal (also bound as zolv_Terminal_*):
// input mode, one event text per read, raw writes, the window size.
#pragma once

#include <cstdint>

extern "C" {
void zolv_gui_terminal_Terminal__beginInputMode();
void zolv_gui_terminal_Terminal__endInputMode();
void *zolv_gui_terminal_Terminal__readEvent(std::int64_t timeoutMilliseconds);
void zolv_gui_terminal_Terminal__writeRaw(void *text);
void *__zolv_propget_zolv_gui_terminal_Terminal_size();
void __zolv_propset_zolv_gui_terminal_Terminal_size(void *value);
}
