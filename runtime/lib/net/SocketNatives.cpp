// The natives of zolv.net sockets over the operating system's TCP, with the
// in-process transport for handles below -999999.
//
// readStateTable: handle -> shared read state (the bytes line reading took
// ahead of the caller, and a closed mark), created by the first read. Every
// read of a handle holds its state's mutex, waits included. A close marks the
// state, shuts the socket down (waking a blocked reader), and releases the
// descriptor only under the state's mutex: a reader checks the mark after
// every wait, so it never reads a new socket that reused the number.
// receiveTimeoutTable: handle -> receive time-out (ms, positive). The two
// tables' mutexes are held only for a look-up, never together.
#include "runtime/lib/net/NetNatives.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Sockets.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/net/InProcessNetwork.h"
#include "runtime/lib/net/StreamText.h"
#include "runtime/core/objects/NativeFields.h"

namespace raised = zolv::runtime::raised;

namespace zolv::runtime::net {

namespace socket_natives_detail {

// Size of the stack buffers with which receiveAll and line reading take bytes from the socket.
constexpr std::size_t kLineStep = 4096;
constexpr std::int64_t kDefaultReceive = 4096;
// Upper bound of one receive, and so also of what receiveBuffer keeps for each thread.
constexpr std::int64_t kReceiveCap = 1048576;
constexpr const char *kNotConnected = "Socket is not connected";
constexpr const char *kClosed = "Socket is closed";
// waitReadable stores this text as its error and raiseReadFailure compares against it to choose
// the exception type, so both must go on using the same constant.
constexpr const char *kTimedOut = "Socket receive timed out";

// Held through shared_ptr: a close takes the state out of the table while a reader may still be
// using it, and the reader's copy keeps the mutex and the marks alive until it has left.
struct SocketReadState {
  std::mutex mutex;
  std::string pending;
  bool closed = false;  // under mutex; set by a close before the descriptor goes
  // Atomic because a close sets it without the mutex, which a blocked reader is holding at that
  // moment. closed follows once the mutex is free.
  std::atomic<bool> closing{false};
};

struct ReadStateTable {
  std::mutex mutex;
  std::unordered_map<std::int64_t, std::shared_ptr<SocketReadState>> states;
};

// Never deleted, so threads still running while the process ends can go on using the table.
ReadStateTable &readStateTable() {
  static auto *table = new ReadStateTable();
  return *table;
}

struct ReceiveTimeoutTable {
  std::mutex mutex;
  std::unordered_map<std::int64_t, std::int64_t> millis;
};

ReceiveTimeoutTable &receiveTimeoutTable() {
  static auto *table = new ReceiveTimeoutTable();
  return *table;
}

std::shared_ptr<SocketReadState> getOrCreateReadState(std::int64_t handle) {
  ReadStateTable &table = readStateTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // A reference into the map, valid while the table is locked. The return makes a copy, so the
  // caller shares ownership and needs the table no more.
  std::shared_ptr<SocketReadState> &state = table.states[handle];
  if (!state) state = std::make_shared<SocketReadState>();
  return state;
}

// Removes the state from the table and gives it to the caller, or null when no read had created
// one. A later read under the same number then starts with a fresh state instead of the closed
// one.
std::shared_ptr<SocketReadState> takeReadState(std::int64_t handle) {
  ReadStateTable &table = readStateTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.states.find(handle);
  if (found == table.states.end()) return nullptr;
  std::shared_ptr<SocketReadState> state = std::move(found->second);
  table.states.erase(found);
  return state;
}

// 0 stands for no time-out; waitReadable then leaves the waiting to the receive itself.
std::int64_t receiveTimeout(std::int64_t handle) {
  ReceiveTimeoutTable &table = receiveTimeoutTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.millis.find(handle);
  return found == table.millis.end() ? 0 : found->second;
}

void setReceiveTimeout(std::int64_t handle, std::int64_t millis) {
  ReceiveTimeoutTable &table = receiveTimeoutTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Zero and negative values remove the entry, which keeps the table to positive time-outs and
  // stops it from growing with closed sockets.
  if (millis > 0) {
    table.millis[handle] = millis;
  } else {
    table.millis.erase(handle);
  }
}

std::string textArgument(const void *text) { return text == nullptr ? std::string() : static_cast<const char *>(text); }

// This thread's buffer for receives of at most `size` bytes: it keeps its
// size, so a stream of large blocks neither allocates nor clears each time.
char *receiveBuffer(std::size_t size) {
  thread_local std::unique_ptr<char[]> buffer;
  thread_local std::size_t capacity = 0;
  // Growing replaces the block without keeping its content, so a pointer from an earlier call on
  // this thread must not be used after a larger request. A smaller request gets the same block,
  // with old bytes still in it.
  if (capacity < size) {
    buffer.reset(new char[size]);
    capacity = size;
  }
  return buffer.get();
}

void *emptyText() { return newRuntimeString(std::string_view()); }

void *runtimeText(std::string_view bytes) { return newRuntimeString(bytes); }

// Under the state's lock: the bytes as text, or (when they cannot be one)
// the empty string after raising, with the bytes put back in front of
// pending, so that receiveBytes still reads them.
void *textOrKept(SocketReadState &state, std::string_view bytes, StreamTextUnit unit) {
  const std::string fault = streamTextFault("Socket", bytes, unit);
  if (fault.empty()) return runtimeText(bytes);
  // In front, so that the order of the stream holds when only part of pending had been taken.
  state.pending.insert(0, bytes);
  Zolv_raise(raised::SocketException, fault.c_str());
  return emptyText();
}

// Under the state's lock: the first `length` pending bytes as the line the
// reader returns (copied once, not pinned), or the empty string after
// raising when they cannot be text (they stay pending for receiveBytes).
void *takeLine(SocketReadState &state, std::size_t length) {
  std::string fault;
  void *line = takeStreamText(state.pending, length, "Socket", fault);
  if (!fault.empty()) {
    Zolv_raise(raised::SocketException, fault.c_str());
    return emptyText();
  }
  return line;
}

// A failed wait or receive: the time-out has its own type.
void raiseReadFailure(const std::string &error) {
  Zolv_raise(error == kTimedOut ? raised::SocketTimeoutException : raised::SocketException, error.c_str());
}

// The port as an int, or -1 after raising the context's error.
int checkPort(std::int64_t port, const char *context, const char *errorType) {
  // The cast turns a negative port into a huge number, so one comparison covers both ends of the
  // range: -1 becomes 18446744073709551615 and is refused, while 0 and 65535 pass.
  if (static_cast<std::uint64_t>(port) > 65535) {
    Zolv_raise(errorType, (std::string(context) + ": port out of range").c_str());
    return -1;
  }
  return static_cast<int>(port);
}

// Waits for data within the handle's receive time-out.
bool waitReadable(std::int64_t handle, std::string &error) {
  if (handle < 0) return true;
  const std::int64_t timeout = receiveTimeout(handle);
  if (timeout <= 0) return true;
  switch (platform::waitSocketReadable(handle, timeout, error)) {
  case platform::SocketWait::Ready:
    return true;
  case platform::SocketWait::TimedOut:
    error = kTimedOut;
    return false;
  case platform::SocketWait::Interrupted:
  // Both keep the text that the wait put in error; only the time-out gets its text here.
  case platform::SocketWait::Failed:
    return false;
  }
  return false;
}

// Under the state's lock: false after raising when the handle was closed.
bool stillOpen(const SocketReadState &state) {
  // Both marks count: closing is set while the reader still holds the mutex, closed once the close
  // has got it. Readers ask on entry, after a wait and after a receive, since a close can come
  // during either.
  if (!state.closed && !state.closing.load()) return true;
  Zolv_raise(raised::SocketException, kClosed);
  return false;
}

// The loopback names try the in-process listeners first, so one of those wins over an OS listener
// on the same port. Without one, localhost and the two addresses go on to an OS connection, where
// timeoutMillis applies, while an empty host raises.
std::int64_t connectSocket(void *hostText, std::int64_t port, std::int64_t timeoutMillis) {
  const std::string host = textArgument(hostText);
  const bool loopback = host.empty() || host == "localhost" || host == "127.0.0.1" || host == "0.0.0.0";
  if (loopback) {
    const int checked = checkPort(port, "Socket.connect", raised::SocketException);
    if (checked < 0) return -1;
    if (const std::optional<std::int64_t> handle = inProcessConnect(checked)) return *handle;
  }
  if (host.empty()) {
    Zolv_raise(raised::UnknownHostException, kEmptyHostMessage);
    return -1;
  }
  // For the hosts that skipped the block above; a loopback host has already passed this check.
  const int checked = checkPort(port, "Socket.connect", raised::SocketException);
  if (checked < 0) return -1;
  const platform::SocketConnectResult result = platform::connectTcpSocket(host, checked, timeoutMillis);
  if (result.failure != platform::SocketConnectFailure::None) {
    raiseConnectFailure(result, host);
    return -1;
  }
  // A new socket may have the number of a closed one.
  setReceiveTimeout(result.socket, 0);
  return result.socket;
}

// Takes no read state and no lock of it, so one thread can send while another is blocked reading
// the same handle.
std::int64_t sendBytes(std::int64_t handle, const char *bytes, std::size_t size) {
  if (isInProcessHandle(handle)) return inProcessSend(handle, bytes, size);
  if (handle == -1) {
    Zolv_raise(raised::SocketException, kNotConnected);
    return -1;
  }
  std::string error;
  const std::int64_t sent = platform::sendSocket(handle, bytes, size, error);
  if (sent < 0) Zolv_raise(raised::SocketException, error.c_str());
  return sent;
}

// Below 1 means the default: 0 gives 4096, 10 stays 10, and 2000000 is cut to 1048576.
std::int64_t cappedCount(std::int64_t maxBytes) {
  return maxBytes < 1 ? kDefaultReceive : std::min(maxBytes, kReceiveCap);
}

// Order matters. The state leaves the table and the time-out is dropped while the descriptor is
// still held, because once it is released a new socket may get the same number, and its entries
// must not be touched from here.
void closeSocketHandle(std::int64_t handle) {
  if (isInProcessHandle(handle)) {
    inProcessClose(handle);
    return;
  }
  if (handle == -1) return;
  std::shared_ptr<SocketReadState> state = takeReadState(handle);
  if (handle >= 0) setReceiveTimeout(handle, 0);
  if (!state) {
    platform::shutdownSocket(handle);
    platform::closeSocket(handle);
    return;
  }
  // Marked before the shutdown, so that a reader woken by it finds the mark and raises "Socket is
  // closed" instead of reporting the end of the stream.
  state->closing.store(true);
  platform::shutdownSocket(handle);  // wakes a reader blocked on it
  // Waits until a reader has let go of the state. Taking the lock before the shutdown could block
  // for as long as that reader waits for data.
  std::lock_guard<std::mutex> lock(state->mutex);
  state->closed = true;
  platform::closeSocket(handle);
}

// Null for -1, so a failed accept passes through with its own error still pending. The class is
// looked for under its qualified name first, then under the short one.
void *wrapSocket(std::int64_t handle) {
  if (handle == -1) return nullptr;
  void *object = Zolv_allocObject("zolv.net.Socket");
  if (object == nullptr) object = Zolv_allocObject("Socket");
  if (object == nullptr) return nullptr;
  nf::writeInt<NativeField::NetHandle>(object, handle);
  return object;
}

} // namespace socket_natives_detail


bool detachSocketForTls(std::int64_t handle) {
  std::shared_ptr<socket_natives_detail::SocketReadState> state;
  {
    socket_natives_detail::ReadStateTable &table = socket_natives_detail::readStateTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.states.find(handle);
    // Copied, not taken: when bytes are pending the function must answer false with the table
    // unchanged. The copy also lets the table's lock go before the state's lock is requested.
    if (found != table.states.end()) state = found->second;
  }
  if (state) {
    std::lock_guard<std::mutex> lock(state->mutex);
    // Line reading takes blocks of up to 4096 bytes and can run past the newline. If the peer's
    // first TLS bytes came in the same block they sit in pending, and a TLS layer reading the
    // descriptor would miss them.
    if (!state->pending.empty()) return false;
  }
  (void)socket_natives_detail::takeReadState(handle);
  // An entry left behind would be applied to a later socket that gets this number.
  socket_natives_detail::setReceiveTimeout(handle, 0);
  return true;
}

std::string unresolvedHostMessage(std::string_view host) { return "Unable to resolve host: " + std::string(host); }

void raiseConnectFailure(const platform::SocketConnectResult &result, std::string_view host) {
  if (result.failure == platform::SocketConnectFailure::Resolve) {
    Zolv_raise(raised::UnknownHostException, unresolvedHostMessage(host).c_str());
    return;
  }
  Zolv_raise(raised::ConnectException, result.error.c_str());
}

} // namespace zolv::runtime::net

namespace znet = zolv::runtime::net::socket_natives_detail;
namespace zrn = zolv::runtime::net;
namespace zplat = zolv::platform;
using zolv::runtime::newRuntimeString;

extern "C" {

void *zolv_net_InetAddress__resolve(void *host) {
  return newRuntimeString(zplat::resolveHostAddress(znet::textArgument(host)));
}

void *zolv_net_InetSocketAddress__toString(void *host, std::int64_t port) {
  // A null host counts as empty, so port 80 alone gives ":80".
  return newRuntimeString(znet::textArgument(host) + ":" + std::to_string(port));
}

std::int64_t zolv_net_Socket__connect(void *host, std::int64_t port) { return znet::connectSocket(host, port, 0); }

std::int64_t zolv_net_Socket__connectTimeout(void *host, std::int64_t port, std::int64_t timeoutMillis) {
  return znet::connectSocket(host, port, timeoutMillis);
}

std::int64_t zolv_net_Socket__send(std::int64_t handle, void *text) {
  const char *bytes = text == nullptr ? "" : static_cast<const char *>(text);
  // The text ends at its first zero byte, and a null text sends zero bytes. Data that may contain
  // zeros has to go through sendBytes.
  return znet::sendBytes(handle, bytes, std::strlen(bytes));
}

std::int64_t zolv_net_Socket__sendBytes(std::int64_t handle, void *data) {
  // An array without a lock is sent from where it lies.
  std::uint64_t size = 0;
  if (const unsigned char *direct = zolv::runtime::unlockedByteArrayBytes(data, size)) {
    return znet::sendBytes(handle, reinterpret_cast<const char *>(direct), static_cast<std::size_t>(size));
  }
  // A locked array is copied under its lock. Kept by the thread, with its
  // capacity, from one send to the next.
  thread_local std::vector<unsigned char> bytes;
  // clear keeps the capacity, and it also removes the previous send's bytes, which would otherwise
  // go out again when data is null.
  bytes.clear();
  if (data != nullptr) {
    std::string error;
    if (!zolv::runtime::copyByteArrayToVector(data, bytes, error)) {
      Zolv_raise(raised::TypeError, error.empty() ? "Expected Byte[]" : error.c_str());
      return -1;
    }
  }
  return znet::sendBytes(handle, reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

// Returns one block, which may be shorter than asked; an empty string without an error is the end
// of the stream. The 1048576 cap applies to OS sockets only, since the in-process transport needs
// no buffer of the requested size.
void *zolv_net_Socket__receive(std::int64_t handle, std::int64_t maxBytes) {
  if (zrn::isInProcessHandle(handle)) return zrn::inProcessReceive(handle, maxBytes < 1 ? 4096 : maxBytes);
  const std::int64_t count = znet::cappedCount(maxBytes);
  if (handle == -1) {
    Zolv_raise(raised::SocketException, znet::kNotConnected);
    return znet::emptyText();
  }
  const std::shared_ptr<znet::SocketReadState> state = znet::getOrCreateReadState(handle);
  std::lock_guard<std::mutex> lock(state->mutex);
  if (!znet::stillOpen(*state)) return znet::emptyText();
  // Bytes that line reading took ahead come before anything still in the socket. They are returned
  // alone and without a wait: 10 pending bytes with a count of 4096 give 10 bytes.
  if (!state->pending.empty()) {
    const std::size_t n = std::min<std::size_t>(state->pending.size(), static_cast<std::size_t>(count));
    std::string taken = state->pending.substr(0, n);
    state->pending.erase(0, n);
    return znet::textOrKept(*state, taken, zrn::StreamTextUnit::Block);
  }
  std::string error;
  if (!znet::waitReadable(handle, error)) {
    znet::raiseReadFailure(error);
    return znet::emptyText();
  }
  // The wait may have ended because a close shut the socket down, so the mark is checked before
  // the descriptor is used again.
  if (!znet::stillOpen(*state)) return znet::emptyText();
  char *buffer = znet::receiveBuffer(static_cast<std::size_t>(count));
  const std::int64_t got = zplat::receiveSocket(handle, buffer, static_cast<std::size_t>(count), error);
  // Before got is looked at: a receive ended by a shutdown can return 0, which would pass for the
  // peer's normal end of stream.
  if (!znet::stillOpen(*state)) return znet::emptyText();
  if (got < 0) {
    znet::raiseReadFailure(error);
    return znet::emptyText();
  }
  return znet::textOrKept(*state, std::string_view(buffer, static_cast<std::size_t>(got)),
                         zrn::StreamTextUnit::Block);
}

// Answers the bytes stored, 0 at the end of the stream and -1 after raising. Since the bytes are
// not checked as text, this is also how a caller gets at bytes that receive or line reading
// refused and put back.
std::int64_t zolv_net_Socket__receiveBytes(std::int64_t handle, void *destination, std::int64_t maxBytes) {
  if (destination == nullptr) {
    Zolv_raise(raised::TypeError, "Destination buffer cannot be null");
    return -1;
  }
  // Computed before the branch, so unlike in receive the default and the cap hold for in-process
  // handles as well.
  const std::int64_t count = znet::cappedCount(maxBytes);
  if (zrn::isInProcessHandle(handle)) return zrn::inProcessReceiveBytes(handle, destination, count);
  if (handle == -1) {
    Zolv_raise(raised::SocketException, znet::kNotConnected);
    return -1;
  }
  const std::shared_ptr<znet::SocketReadState> state = znet::getOrCreateReadState(handle);
  std::lock_guard<std::mutex> lock(state->mutex);
  if (!znet::stillOpen(*state)) return -1;
  std::string error;
  if (!state->pending.empty()) {
    const std::size_t n = std::min<std::size_t>(state->pending.size(), static_cast<std::size_t>(count));
    if (!zolv::runtime::copyBytesIntoByteArray(destination, reinterpret_cast<const unsigned char *>(state->pending.data()),
                                               n, error)) {
      Zolv_raise(raised::TypeError, error.empty() ? "Expected Byte[]" : error.c_str());
      return -1;
    }
    // Only after the copy succeeded, so a refused destination loses nothing from pending.
    state->pending.erase(0, n);
    return static_cast<std::int64_t>(n);
  }
  if (!znet::waitReadable(handle, error)) {
    znet::raiseReadFailure(error);
    return -1;
  }
  if (!znet::stillOpen(*state)) return -1;
  // An array without a lock that holds count bytes is received into where
  // it lies; any other goes through this thread's buffer.
  std::uint64_t room = 0;
  unsigned char *direct = zolv::runtime::unlockedByteArrayBytes(destination, room);
  // The receive may write up to count bytes, so the array must have room for all of them and not
  // just for what happens to arrive: with count 4096, an array of 100 goes through the buffer.
  const bool inPlace = direct != nullptr && room >= static_cast<std::uint64_t>(count);
  char *buffer = inPlace ? reinterpret_cast<char *>(direct) : znet::receiveBuffer(static_cast<std::size_t>(count));
  const std::int64_t got = zplat::receiveSocket(handle, buffer, static_cast<std::size_t>(count), error);
  if (!znet::stillOpen(*state)) return -1;
  if (got < 0) {
    znet::raiseReadFailure(error);
    return -1;
  }
  // In place, the bytes are already where they belong; at 0 there is nothing to copy.
  if (got == 0 || inPlace) return got;
  if (!zolv::runtime::copyBytesIntoByteArray(destination, reinterpret_cast<const unsigned char *>(buffer),
                                             static_cast<std::uint64_t>(got), error)) {
    Zolv_raise(raised::TypeError, error.empty() ? "Expected Byte[]" : error.c_str());
    return -1;
  }
  return got;
}

// Collects until the peer ends the stream and holds the state's mutex throughout, so other reads
// of the handle wait until it is done.
void *zolv_net_Socket__receiveAll(std::int64_t handle) {
  if (zrn::isInProcessHandle(handle)) return zrn::inProcessReceiveAll(handle);
  if (handle == -1) {
    Zolv_raise(raised::SocketException, znet::kNotConnected);
    return znet::emptyText();
  }
  const std::shared_ptr<znet::SocketReadState> state = znet::getOrCreateReadState(handle);
  std::lock_guard<std::mutex> lock(state->mutex);
  if (!znet::stillOpen(*state)) return znet::emptyText();
  // Bytes taken ahead by line reading are the oldest and have to start the result. The clear gives
  // the moved-from string a definite empty content.
  std::string all = std::move(state->pending);
  state->pending.clear();
  char buffer[znet::kLineStep];
  std::string error;
  for (;;) {
    const std::int64_t got = zplat::receiveSocket(handle, buffer, sizeof buffer, error);
    if (!znet::stillOpen(*state)) return znet::emptyText();
    if (got < 0) {
      znet::raiseReadFailure(error);
      return znet::emptyText();
    }
    // 0 is the end of the stream, the one way out of the loop that returns the collected bytes.
    if (got == 0) break;
    all.append(buffer, static_cast<std::size_t>(got));
  }
  return znet::textOrKept(*state, all, zrn::StreamTextUnit::Whole);
}

// Reads in blocks and keeps what follows the newline in pending for the next read. With "ab"
// pending and "c\nde" received, the search resumes at index 2, finds the newline at 3, returns
// "abc\n" and leaves "de".
void *zolv_net_Socket__readLineNative(std::int64_t handle) {
  if (zrn::isInProcessHandle(handle)) return zrn::inProcessReadLine(handle);
  if (handle == -1) {
    Zolv_raise(raised::SocketException, znet::kNotConnected);
    return znet::emptyText();
  }
  const std::shared_ptr<znet::SocketReadState> state = znet::getOrCreateReadState(handle);
  std::lock_guard<std::mutex> lock(state->mutex);
  char buffer[znet::kLineStep];
  std::string error;
  // Bytes of pending already searched for the line end.
  std::size_t searched = 0;
  for (;;) {
    if (!znet::stillOpen(*state)) return znet::emptyText();
    const std::size_t newline = state->pending.find('\n', searched);
    if (newline != std::string::npos) return znet::takeLine(*state, newline + 1);
    // pending holds no newline up to here, so the next pass searches only the new bytes. Without
    // this, a long line would be searched from its start after every block.
    searched = state->pending.size();
    if (!znet::waitReadable(handle, error)) {
      znet::raiseReadFailure(error);
      return znet::emptyText();
    }
    if (!znet::stillOpen(*state)) return znet::emptyText();
    const std::int64_t got = zplat::receiveSocket(handle, buffer, sizeof buffer, error);
    if (!znet::stillOpen(*state)) return znet::emptyText();
    if (got < 0) {
      znet::raiseReadFailure(error);
      return znet::emptyText();
    }
    // End of stream: an unfinished last line is returned without a newline, and with nothing
    // pending the length is 0.
    if (got == 0) return znet::takeLine(*state, state->pending.size());
    state->pending.append(buffer, static_cast<std::size_t>(got));
  }
}

// In-process handles are ignored: their waits end through data, a close or an interrupt, not by
// time.
void zolv_net_Socket__setTimeoutMillis(std::int64_t handle, std::int64_t millis) {
  if (zrn::isInProcessHandle(handle)) return;
  if (handle == -1) {
    Zolv_raise(raised::SocketException, znet::kNotConnected);
    return;
  }
  // The socket option takes 32 bits, so the value is clamped rather than cut off: -5 becomes 0,
  // and 4294967296 becomes 4294967295 where a plain cast would give 0.
  const std::uint32_t option = millis < 0                                                         ? 0
                               : millis >= static_cast<std::int64_t>(1) << 32 ? std::numeric_limits<std::uint32_t>::max()
                                                                               : static_cast<std::uint32_t>(millis);
  std::string error;
  if (!zplat::setSocketTimeouts(handle, option, error)) {
    Zolv_raise(raised::SocketException, error.c_str());
    return;
  }
  // Recorded only once the socket has accepted its option, so a failure leaves the earlier entry.
  // The table gets the unclamped value, and zero or less removes the entry.
  znet::setReceiveTimeout(handle, millis);
}

void zolv_net_Socket__closeHandle(std::int64_t handle) { znet::closeSocketHandle(handle); }

std::int64_t zolv_net_ServerSocket__create() { return zplat::openListeningSocket(); }

std::int64_t zolv_net_ServerSocket__bindAndListen(std::int64_t handle, void *host, std::int64_t port,
                                                  std::int64_t backlog) {
  if (zrn::isInProcessHandle(handle)) {
    const int checked = znet::checkPort(port, "ServerSocket.bind", raised::BindException);
    // The in-process transport uses neither host nor backlog: its listeners are known by port
    // alone and its queue has no limit.
    return checked < 0 ? -1 : zrn::inProcessBind(handle, checked);
  }
  if (handle == -1) {
    Zolv_raise(raised::SocketException, "Invalid server socket handle");
    return -1;
  }
  const int checked = znet::checkPort(port, "ServerSocket.bind", raised::BindException);
  if (checked < 0) return -1;
  // 0 or less gives 50, 10 stays 10, and 5000 is cut to 1024, which also makes the narrowing to
  // int lossless.
  const int queue = backlog <= 0 ? 50 : backlog > 1024 ? 1024 : static_cast<int>(backlog);
  int bound = -1;
  std::string error;
  switch (zplat::bindAndListenSocket(handle, znet::textArgument(host), checked, queue, bound, error)) {
  case zplat::ListenFailure::None:
    // The port that the call reported through bound, not the one requested.
    return bound;
  case zplat::ListenFailure::Host:
    Zolv_raise(raised::BindException, "Only IPv4 addresses are supported for ServerSocket host");
    return -1;
  case zplat::ListenFailure::Bind:
    Zolv_raise(raised::BindException, error.c_str());
    return -1;
  case zplat::ListenFailure::Listen:
    Zolv_raise(raised::SocketException, error.c_str());
    return -1;
  }
  // Only for a value that none of the cases names.
  return -1;
}

std::int64_t zolv_net_ServerSocket__accept(std::int64_t handle) {
  // The listener can be closed between the two calls; inProcessAccept then does not find it and
  // raises.
  if (zrn::isInProcessHandle(handle) && zrn::inProcessIsListener(handle)) return zrn::inProcessAccept(handle);
  if (handle == -1) {
    Zolv_raise(raised::SocketException, "Server socket is not bound");
    return -1;
  }
  std::string error;
  const std::int64_t accepted = zplat::acceptSocket(handle, error);
  if (accepted < 0) {
    Zolv_raise(raised::SocketException, error.c_str());
    return -1;
  }
  // A new socket may have the number of a closed one.
  znet::setReceiveTimeout(accepted, 0);
  return accepted;
}

void *zolv_net_ServerSocket__acceptWrapped(std::int64_t handle) {
  // A failed accept gives -1, which wrapSocket turns into null while the raised error stays
  // pending.
  return znet::wrapSocket(zolv_net_ServerSocket__accept(handle));
}

void *zolv_net_ServerSocket__wrapAccepted(std::int64_t handle) { return znet::wrapSocket(handle); }

void zolv_net_ServerSocket__closeHandle(std::int64_t handle) {
  if (zrn::isInProcessHandle(handle) && zrn::inProcessIsListener(handle)) zrn::inProcessCloseListener(handle);
  // Also runs after an in-process listener was closed. For a handle that names no connection end
  // this changes nothing, because closeEndpoint ignores unknown handles.
  znet::closeSocketHandle(handle);
}

} // extern "C"
