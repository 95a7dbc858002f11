// Bytes of a connection handed out as a String. A runtime string ends at its
// first NUL byte, so data holding one is refused rather than cut short; a
// text read whole (a line, everything up to the end of the stream) must be
// UTF-8 as well. A block of a chunked read (receive) is checked for NUL
// bytes only: its ends may cut a character that the next block completes.
// The readers leave refused bytes unread, so receiveBytes still gets them.
#pragma once

#include <string>
#include <string_view>

namespace zolv::runtime::net {

enum class StreamTextUnit { Block, Whole };

// "" when the bytes may become a String, else the message to raise:
// `origin` ("Socket", "TLS") + " data contains a NUL byte ..." or
// " data is not valid UTF-8 at byte N ...".
std::string streamTextFault(std::string_view origin, std::string_view bytes, StreamTextUnit unit);

// The first `length` bytes of `pending` (a line, or the rest at the end of
// the stream) taken out as a String for the reader's caller, copied once
// and not pinned (newUnpinnedRuntimeString: the native returns it at once).
// When they cannot be a String they stay in `pending`, `fault` gets the
// message to raise and the result is null; null with `fault` empty is the
// OutOfMemoryError, pending.
void *takeStreamText(std::string &pending, std::size_t length, std::string_view origin, std::string &fault);

} // namespace zolv::runtime::net
