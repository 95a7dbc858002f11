// The X clipboard (the CLIPBOARD selection): owning it with a text that the
// event pump then gives to whoever asks (TARGETS, UTF8_STRING, STRING as
// Latin-1; texts above one request's size go by INCR), and reading the
// text another client (or this process) holds, waiting up to a time-out
// while the selection traffic is served. Texts are bounded: above
// MaxClipboardBytes neither side takes them.
#pragma once

#include "platform/display/DisplayTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zolv::platform::display {

inline constexpr std::size_t MaxClipboardBytes = std::size_t{16} << 20;

// Makes the window the clipboard's owner with the text (UTF-8, at most
// MaxClipboardBytes); false without a display, for a larger text, or when
// the server did not give the window the selection.
bool setClipboardOwner(NativeWindowId window, std::string utf8);

enum class ClipboardEncoding { Utf8, Latin1 };

struct ClipboardText {
  std::string bytes;
  ClipboardEncoding encoding = ClipboardEncoding::Utf8;
};

// The clipboard's text, converted for the window (UTF8_STRING, else
// STRING), the transfer's steps each waited for at most `timeoutMs`. False,
// with `out` empty, when nobody owns the clipboard, the owner refuses or
// does not answer in time, or the text is above MaxClipboardBytes.
bool readClipboard(NativeWindowId window, std::int32_t timeoutMs, ClipboardText &out);

} // namespace zolv::platform::display
