#include "platform/display/Clipboard.h"

#include "compiler/base/Utf8.h"
#include "platform/display/DisplayConnection.h"
#include "platform/display/DisplayX11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace zolv::platform::display {
namespace {

using Clock = std::chrono::steady_clock;

struct SelectionAtoms {
  Atom clipboard, targets, utf8String, incr, property;
};

SelectionAtoms &selectionAtoms(Display *display) {
  static SelectionAtoms cached;
  static std::once_flag once;
  std::call_once(once, [display] {
    const char *names[] = {"CLIPBOARD", "TARGETS", "UTF8_STRING", "INCR", "ZOLV_CLIPBOARD"};
    Atom values[std::size(names)];
    x11().XInternAtoms(display, const_cast<char **>(names), static_cast<int>(std::size(names)), False, values);
    cached = SelectionAtoms{values[0], values[1], values[2], values[3], values[4]};
  });
  return cached;
}

// A text given to another client piece by piece (INCR): each time it
// deletes the property, the next piece goes in; an empty piece ends it.
struct OutgoingTransfer {
  Window requestor = 0;
  Atom property = None;
  Atom type = None;
  std::string data;
  std::size_t offset = 0;
  Clock::time_point lastStep;
};

// Transfers whose requestor stopped taking pieces are dropped after this.
constexpr auto transferIdleLimit = std::chrono::seconds(10);
constexpr std::size_t mostOutgoingTransfers = 8;

struct ClipboardOwnership {
  std::mutex mutex;
  Window owner = 0;
  std::string utf8;
  std::vector<OutgoingTransfer> transfers;
};

ClipboardOwnership &ownership() {
  static auto *state = new ClipboardOwnership();
  return *state;
}

// The largest property one request may write, in bytes, and the piece size
// of INCR transfers.
std::size_t pieceBytes(Display *display) {
  long units = x11().XExtendedMaxRequestSize(display);
  if (units <= 0) units = x11().XMaxRequestSize(display);
  const std::size_t bytes = units > 0 ? static_cast<std::size_t>(units) * 4 : 65536;
  return std::clamp<std::size_t>(bytes > 1024 ? bytes - 1024 : bytes, 4096, std::size_t{256} << 10);
}

// UTF-8 as Latin-1: code points above U+00FF, and U+FFFD for what is not
// well formed (the owner's text always is), become '?'.
std::string latin1Of(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Character character = utf8::decodeAt(text, i);
    out.push_back(character.wellFormed && character.codePoint <= 0xFF ? static_cast<char>(character.codePoint) : '?');
    i += character.length;
  }
  return out;
}

void writeTextProperty(Display *display, Window window, Atom property, Atom type, const char *bytes,
                       std::size_t length) {
  x11().XChangeProperty(display, window, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(bytes), static_cast<int>(length));
}

// Answers one request for the selection with the lock held; the answer's
// property, or None for a refusal.
Atom serveRequest(Display *display, const XSelectionRequestEvent &request, ClipboardOwnership &state) {
  const SelectionAtoms &a = selectionAtoms(display);
  if (request.selection != a.clipboard || state.owner == 0 || request.owner != state.owner) return None;
  // Clients of the old convention name no property: the target is used.
  const Atom property = request.property == None ? request.target : request.property;
  if (request.target == a.targets) {
    const Atom targets[] = {a.targets, a.utf8String, XA_STRING};
    x11().XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char *>(targets), static_cast<int>(std::size(targets)));
    return property;
  }
  if (request.target != a.utf8String && request.target != XA_STRING) return None;
  std::string data = request.target == XA_STRING ? latin1Of(state.utf8) : state.utf8;
  if (data.size() <= pieceBytes(display)) {
    writeTextProperty(display, request.requestor, property, request.target, data.data(), data.size());
    return property;
  }
  std::erase_if(state.transfers, [&](const OutgoingTransfer &transfer) {
    return transfer.requestor == request.requestor && transfer.property == property;
  });
  if (state.transfers.size() >= mostOutgoingTransfers) return None;
  x11().XSelectInput(display, request.requestor, PropertyChangeMask);
  const long size = static_cast<long>(data.size());
  x11().XChangeProperty(display, request.requestor, property, a.incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&size), 1);
  state.transfers.push_back(OutgoingTransfer{request.requestor, property, request.target, std::move(data), 0,
                                             Clock::now()});
  return property;
}

void answerRequest(Display *display, const XSelectionRequestEvent &request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  {
    ClipboardOwnership &state = ownership();
    std::lock_guard<std::mutex> lock(state.mutex);
    reply.property = serveRequest(display, request, state);
  }
  x11().XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&reply));
  x11().XFlush(display);
}

// The requestor took a piece of an INCR transfer (deleted the property):
// the next piece, or the empty one that ends it. False when the event
// belongs to no transfer.
bool continueTransfer(Display *display, const XPropertyEvent &event) {
  ClipboardOwnership &state = ownership();
  std::lock_guard<std::mutex> lock(state.mutex);
  const auto now = Clock::now();
  bool matched = false;
  for (auto it = state.transfers.begin(); it != state.transfers.end();) {
    if (it->requestor == event.window && it->property == event.atom && event.state == PropertyDelete) {
      matched = true;
      const std::size_t length = std::min(pieceBytes(display), it->data.size() - it->offset);
      writeTextProperty(display, it->requestor, it->property, it->type, it->data.data() + it->offset, length);
      it->lastStep = now;
      if (length == 0) {
        x11().XSelectInput(display, it->requestor, NoEventMask);
        it = state.transfers.erase(it);
        continue;
      }
      it->offset += length;
    } else if (now - it->lastStep > transferIdleLimit) {
      x11().XSelectInput(display, it->requestor, NoEventMask);
      it = state.transfers.erase(it);
      continue;
    }
    ++it;
  }
  if (matched) x11().XFlush(display);
  return matched;
}

bool isOutgoingTransferEvent(const XEvent &event) {
  if (event.type != PropertyNotify || event.xproperty.state != PropertyDelete) return false;
  ClipboardOwnership &state = ownership();
  std::lock_guard<std::mutex> lock(state.mutex);
  for (const OutgoingTransfer &transfer : state.transfers) {
    if (transfer.requestor == event.xproperty.window && transfer.property == event.xproperty.atom) return true;
  }
  return false;
}

// What a reader waits for: the owner's SelectionNotify to the window, or a
// new piece of an incoming INCR transfer.
struct ReadWait {
  Window window = 0;
  Atom property = None;
  bool incremental = false;
};

Bool isSelectionTraffic(Display *, XEvent *event, XPointer argument) {
  const auto *wait = reinterpret_cast<const ReadWait *>(argument);
  switch (event->type) {
  case SelectionRequest:
  case SelectionClear: return True;
  case SelectionNotify: return !wait->incremental && event->xselection.requestor == wait->window ? True : False;
  case PropertyNotify:
    if (wait->incremental && event->xproperty.window == wait->window && event->xproperty.atom == wait->property &&
        event->xproperty.state == PropertyNewValue)
      return True;
    return False;
  default: return False;
  }
}

// Serves selection traffic until the awaited event arrives (true, in
// `found`) or the time-out passes (false).
bool awaitSelectionEvent(Display *display, const ReadWait &wait, std::int32_t timeoutMs, XEvent &found) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  x11().XFlush(display);
  while (true) {
    XEvent event;
    while (x11().XCheckIfEvent(display, &event, isSelectionTraffic,
                               reinterpret_cast<XPointer>(const_cast<ReadWait *>(&wait)))) {
      if (event.type == SelectionNotify || event.type == PropertyNotify) {
        found = event;
        return true;
      }
      (void)handleSelectionEvent(display, event);
    }
    // Pieces of our own outgoing transfers wait in the queue for the pump;
    // a reader that is also the owner serves them here.
    while (x11().XCheckIfEvent(
        display, &event,
        [](Display *, XEvent *candidate, XPointer) -> Bool {
          return isOutgoingTransferEvent(*candidate) ? True : False;
        },
        nullptr)) {
      (void)handleSelectionEvent(display, event);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || displayConnectionLost()) return false;
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    (void)::poll(&descriptor, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
  }
}

struct PropertyValue {
  Atom type = None;
  int format = 0;
  std::string bytes;
  bool tooLarge = false;
  bool present = false;
};

// The whole property, deleted when it was read; `tooLarge` when it holds
// more than MaxClipboardBytes.
PropertyValue takeProperty(Display *display, Window window, Atom property, bool remove) {
  PropertyValue value;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  const long longs = static_cast<long>(MaxClipboardBytes / 4 + 1);
  if (x11().XGetWindowProperty(display, window, property, 0, longs, remove ? True : False, AnyPropertyType, &value.type,
                               &value.format, &count, &after, &data) != Success) {
    return value;
  }
  value.present = value.type != None;
  const std::size_t unit = value.format == 32 ? sizeof(long) : static_cast<std::size_t>(value.format) / 8;
  const std::size_t length = static_cast<std::size_t>(count) * unit;
  if (after > 0 || (value.format == 8 && length > MaxClipboardBytes)) {
    value.tooLarge = true;
  } else if (data != nullptr) {
    value.bytes.assign(reinterpret_cast<const char *>(data), length);
  }
  if (data != nullptr) x11().XFree(data);
  // A property read only in part stays unless deleted here.
  if (value.tooLarge) x11().XDeleteProperty(display, window, property);
  return value;
}

bool isTextType(Display *display, Atom type) {
  const SelectionAtoms &a = selectionAtoms(display);
  return type == a.utf8String || type == XA_STRING || type == x11().XInternAtom(display, "TEXT", False);
}

// Takes the pieces of an INCR transfer into `out`, at most MaxClipboardBytes
// (the INCR property itself already read and deleted).
bool receiveIncremental(Display *display, Window window, Atom property, std::int32_t timeoutMs, PropertyValue &out) {
  ReadWait wait{window, property, true};
  out.bytes.clear();
  out.type = None;
  // Reading the INCR property deleted it, which asked for the first piece:
  // deleting it again could drop that piece unread.
  while (true) {
    XEvent event;
    if (!awaitSelectionEvent(display, wait, timeoutMs, event)) return false;
    PropertyValue piece = takeProperty(display, window, property, true);
    if (!piece.present) continue;
    if (piece.tooLarge || piece.format != 8 || out.bytes.size() + piece.bytes.size() > MaxClipboardBytes) return false;
    if (out.type == None) out.type = piece.type;
    if (piece.bytes.empty()) {
      out.format = 8;
      out.present = true;
      return true;
    }
    out.bytes += piece.bytes;
  }
}

enum class Conversion { Done, Refused, Failed };

// One conversion of the clipboard to `target` into the window's property:
// Refused when the owner answered that it has no such form, Failed when it
// did not answer in time or the text is not acceptable.
Conversion convertClipboard(Display *display, Window window, Atom target, std::int32_t timeoutMs,
                            PropertyValue &out) {
  const SelectionAtoms &a = selectionAtoms(display);
  x11().XDeleteProperty(display, window, a.property);
  x11().XConvertSelection(display, a.clipboard, target, a.property, window, CurrentTime);
  XEvent event;
  ReadWait wait{window, a.property, false};
  if (!awaitSelectionEvent(display, wait, timeoutMs, event)) return Conversion::Failed;
  if (event.xselection.property == None) return Conversion::Refused;
  out = takeProperty(display, window, event.xselection.property, true);
  if (out.present && out.type == a.incr && !out.tooLarge) {
    std::uint64_t announced = 0;
    if (out.bytes.size() >= sizeof(long)) {
      long size = 0;
      std::memcpy(&size, out.bytes.data(), sizeof(long));
      announced = static_cast<std::uint64_t>(size);
    }
    if (announced > MaxClipboardBytes) {
      x11().XDeleteProperty(display, window, event.xselection.property);
      return Conversion::Failed;
    }
    return receiveIncremental(display, window, event.xselection.property, timeoutMs, out) ? Conversion::Done
                                                                                         : Conversion::Failed;
  }
  if (!out.present) return Conversion::Refused;
  return !out.tooLarge && out.format == 8 && isTextType(display, out.type) ? Conversion::Done : Conversion::Failed;
}

} // namespace

bool handleSelectionEvent(Display *display, XEvent &event) {
  const SelectionAtoms &a = selectionAtoms(display);
  switch (event.type) {
  case SelectionRequest: answerRequest(display, event.xselectionrequest); return true;
  case SelectionClear: {
    if (event.xselectionclear.selection != a.clipboard) return true;
    ClipboardOwnership &state = ownership();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.owner == event.xselectionclear.window) {
      state.owner = 0;
      state.utf8.clear();
      state.utf8.shrink_to_fit();
    }
    return true;
  }
  case SelectionNotify: return true;  // an answer that came after its reader gave up
  case PropertyNotify: return event.xproperty.state == PropertyDelete && continueTransfer(display, event.xproperty);
  case DestroyNotify: {
    ClipboardOwnership &state = ownership();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.owner != 0 && state.owner == event.xdestroywindow.window) {
      state.owner = 0;
      state.utf8.clear();
    }
    return false;  // the window's destruction is the pump's too
  }
  default: return false;
  }
}

bool setClipboardOwner(NativeWindowId window, std::string utf8) {
  Display *display = x11Display();
  if (display == nullptr || window == 0 || utf8.size() > MaxClipboardBytes) return false;
  const SelectionAtoms &a = selectionAtoms(display);
  const auto native = static_cast<Window>(window);
  {
    ClipboardOwnership &state = ownership();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.owner = native;
    state.utf8 = std::move(utf8);
  }
  x11().XSetSelectionOwner(display, a.clipboard, native, CurrentTime);
  const bool owned = x11().XGetSelectionOwner(display, a.clipboard) == native;
  if (!owned) {
    ClipboardOwnership &state = ownership();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.owner == native) {
      state.owner = 0;
      state.utf8.clear();
    }
  }
  x11().XFlush(display);
  return owned;
}

bool readClipboard(NativeWindowId window, std::int32_t timeoutMs, ClipboardText &out) {
  out = ClipboardText{};
  Display *display = x11Display();
  if (display == nullptr || window == 0) return false;
  const SelectionAtoms &a = selectionAtoms(display);
  const Window owner = x11().XGetSelectionOwner(display, a.clipboard);
  if (owner == None) return false;
  {
    // Our own text needs no trip through the server.
    ClipboardOwnership &state = ownership();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.owner != 0 && state.owner == owner) {
      out.bytes = state.utf8;
      return true;
    }
  }
  const auto native = static_cast<Window>(window);
  PropertyValue value;
  Conversion result = convertClipboard(display, native, a.utf8String, timeoutMs, value);
  // An owner without UTF-8 may still have Latin-1.
  if (result == Conversion::Refused) result = convertClipboard(display, native, XA_STRING, timeoutMs, value);
  if (result != Conversion::Done) return false;
  out.encoding = value.type == XA_STRING ? ClipboardEncoding::Latin1 : ClipboardEncoding::Utf8;
  out.bytes = std::move(value.bytes);
  return true;
}

} // namespace zolv::platform::display
