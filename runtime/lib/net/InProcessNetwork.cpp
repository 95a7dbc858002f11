// The in-process transport. Every operation runs under the network's mutex;
// blocked operations wait on its condition variable, which every change that
// can end a wait notifies, and re-check their own condition.
#include "runtime/lib/net/InProcessNetwork.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/threads/InterruptibleWaits.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/net/StreamText.h"

namespace zolv::runtime::net {

namespace in_process_detail {

// One end of a connection. A send appends to the peer's inbox, never to the sender's own, so inbox
// holds what this end has been sent and has not read yet. The ends name each other by handle
// rather than pointer, because either map entry can be erased while a thread waits.
struct Endpoint {
  std::int64_t peer = 0;
  std::string inbox;
  // Set by this end's own close. The entry stays in the map until the other end is closed as well,
  // so the peer can still look it up and find it closed.
  bool closed = false;
};

struct Listener {
  int port = 0;
  std::uint64_t generation = 0;  // tells a listener from a later one of the same handle
};

// All fields are guarded by mutex. The single condition variable serves accepts and reads alike,
// so a change has to use notify_all: notify_one could wake a thread whose own condition still does
// not hold and leave the right one asleep.
struct InProcessNetwork {
  std::mutex mutex;
  std::condition_variable changed;
  std::unordered_map<std::int64_t, Endpoint> endpoints;
  std::unordered_map<std::int64_t, Listener> listeners;
  std::unordered_map<int, std::deque<std::int64_t>> pendingConnections;
  std::set<int> boundPorts;
  // Goes down by two for each connection: the first gets client -1000000 and server side -1000001,
  // the next -1000002 and -1000003. Starting here keeps every handle below -999999, which
  // isInProcessHandle tests.
  std::int64_t nextHandle = -1000000;
  int nextEphemeralPort = 49152;
  std::uint64_t nextGeneration = 1;
};

// Allocated once and never deleted, so a thread still blocked here while the process ends does not
// meet a destroyed mutex.
InProcessNetwork &network() {
  static auto *instance = new InProcessNetwork();
  return *instance;
}

constexpr const char *kNotConnected = "Socket is not connected";

// What a wait that an interrupt ended answers: the interrupt becomes the
// pending error in place of the socket's own.
template <typename Answer> Answer interrupted(Answer answer) {
  Zolv_raise(raised::SocketException, "Interrupted");
  return answer;
}

// Call with the mutex held. The pointer is good only until the entry is erased, and a wait
// releases the mutex, so the readers look their endpoint up again on each pass of their loops.
Endpoint *findEndpoint(InProcessNetwork &net, std::int64_t handle) {
  const auto found = net.endpoints.find(handle);
  return found == net.endpoints.end() ? nullptr : &found->second;
}

// End of stream for a reader: its peer gone or closed (or, where asked, its
// own end closed).
bool atEndOfStream(InProcessNetwork &net, const Endpoint &own) {
  if (own.closed) return true;
  const Endpoint *peer = findEndpoint(net, own.peer);
  return peer == nullptr || peer->closed;
}

// The bytes as text, or (when they cannot be one) the empty string after
// raising, with the bytes put back in front of the inbox (when the endpoint
// is still there), so that receiveBytes still reads them.
void *textOrKept(Endpoint *own, const std::string &bytes, StreamTextUnit unit) {
  const std::string fault = streamTextFault("Socket", bytes, unit);
  if (fault.empty()) return newRuntimeString(bytes);
  // In front, because bytes that arrived later may already be in the inbox: with "ab" taken and
  // "cd" left, the next read must see "abcd".
  if (own != nullptr) own->inbox.insert(0, bytes);
  Zolv_raise(raised::SocketException, fault.c_str());
  return newRuntimeString(std::string_view());
}

// Call with the mutex held; the caller notifies. An unknown handle is ignored. The first close of
// a pair only marks its end, and the second finds the peer closed and erases both: after -1000000
// closes, its entry waits for -1000001 to close too.
void closeEndpoint(InProcessNetwork &net, std::int64_t handle) {
  Endpoint *own = findEndpoint(net, handle);
  if (own == nullptr) return;
  own->closed = true;
  // Copied out because the first erase below destroys the endpoint that own points to.
  const std::int64_t peerHandle = own->peer;
  const Endpoint *peer = findEndpoint(net, peerHandle);
  // Closed at both ends: nobody can read or send any more.
  if (peer == nullptr || peer->closed) {
    net.endpoints.erase(handle);
    net.endpoints.erase(peerHandle);
  }
}

} // namespace in_process_detail


// Port 0 asks for a free ephemeral port. Both refusals return before anything of the listener
// changes, so a failed bind leaves an earlier binding of the same handle in force.
std::int64_t inProcessBind(std::int64_t listener, int port) {
  in_process_detail::InProcessNetwork &net = in_process_detail::network();
  std::lock_guard<std::mutex> lock(net.mutex);
  if (port != 0) {
    if (net.boundPorts.count(port) != 0) {
      Zolv_raise(raised::BindException, "Address already in use");
      return -1;
    }
  } else {
    int probes = 0;
    for (; probes < 16384; ++probes) {
      const int candidate = net.nextEphemeralPort;
      // The cursor moves on with each probe, even a successful one, and wraps from 65535 to 49152.
      // A port just released is therefore not handed out again until the others have had their
      // turn.
      net.nextEphemeralPort = candidate == 65535 ? 49152 : candidate + 1;
      if (net.boundPorts.count(candidate) == 0) {
        port = candidate;
        break;
      }
    }
    // 49152 to 65535 is 16384 ports, one full lap. A break leaves probes at 16383 at most, so this
    // value means that each candidate was taken.
    if (probes == 16384) {
      Zolv_raise(raised::BindException, "No local ephemeral port is available");
      return -1;
    }
  }
  // A handle bound again leaves its earlier port.
  if (const auto earlier = net.listeners.find(listener); earlier != net.listeners.end()) {
    net.boundPorts.erase(earlier->second.port);
    net.pendingConnections.erase(earlier->second.port);
  }
  net.boundPorts.insert(port);
  // The new generation makes an accept still waiting on the handle's earlier binding fail its
  // comparison and raise, instead of serving the new port.
  net.listeners[listener] = in_process_detail::Listener{port, net.nextGeneration++};
  net.pendingConnections[port];
  net.changed.notify_all();
  return port;
}

// The answer may be out of date as soon as the lock is released, so inProcessAccept looks the
// listener up again for itself.
bool inProcessIsListener(std::int64_t listener) {
  in_process_detail::InProcessNetwork &net = in_process_detail::network();
  std::lock_guard<std::mutex> lock(net.mutex);
  return net.listeners.count(listener) != 0;
}

// Creates both ends at once and queues the server side without waiting for an accept. The client
// can send straight away; the bytes gather in the server side's inbox until it is accepted and
// read. An empty result lets connectSocket go on to an OS connection.
std::optional<std::int64_t> inProcessConnect(int port) {
  in_process_detail::InProcessNetwork &net = in_process_detail::network();
  std::lock_guard<std::mutex> lock(net.mutex);
  if (net.boundPorts.count(port) == 0) return std::nullopt;
  const std::int64_t client = net.nextHandle;
  net.nextHandle = client - 2;
  net.endpoints[client] = in_process_detail::Endpoint{client - 1, {}, false};
  net.endpoints[client - 1] = in_process_detail::Endpoint{client, {}, false};
  net.pendingConnections[port].push_back(client - 1);
  net.changed.notify_all();
  return client;
}

std::int64_t inProcessAccept(std::int64_t listener) {
  in_process_detail::InProcessNetwork &net = in_process_detail::network();
  std::unique_lock<std::mutex> lock(net.mutex);
  const auto found = net.listeners.find(listener);
  if (found == net.listeners.end()) {
    Zolv_raise(raised::SocketException, "Server socket is closed");
    return -1;
  }
  // A copy, since the wait below releases the mutex and the map entry may be erased or replaced
  // meanwhile.
  const in_process_detail::Listener bound = found->second;
  for (;;) {
    const auto now = net.listeners.find(listener);
    // Runs before the queue is touched on each pass: after a close or a new bind, bound.port may
    // belong to another listener, whose connections must not be taken here.
    if (now == net.listeners.end() || now->second.generation != bound.generation) {
      Zolv_raise(raised::SocketException, "Server socket is closed");
      return -1;
    }
    std::deque<std::int64_t> &queue = net.pendingConnections[bound.port];
    if (!queue.empty()) {
      const std::int64_t accepted = queue.front();
      queue.pop_front();
      return accepted;
    }
    if (!waitOnceUnlessInterrupted(net.changed, lock)) return in_process_detail::interrupted(-1);
  }
}

void inProcessCloseListener(std::int64_t listener) {
  in_process_detail::InProcessNetwork &net = in_process_detail::network();
  std::lock_guard<std::mutex> lock(net.mutex);
  const auto found = net.listeners.find(listener);
  if (found == net.listeners.end()) return;
  // Read before the erase, which invalidates found.
  const int port = found->second.port;
  net.listeners.erase(found);
  net.boundPorts.erase(port);
  if (const auto queue = net.pendingConnections.find(port); queue != net.pendingConnections.end()) {
    // Nobody will accept them: their clients see the connection end.
    for (const std::int64_t serverSide : queue->second) in_process_detail::closeEndpoint(net, serverSide);
    net.pendingConnections.erase(queue);
  }
  // Wakes accepts waiting on this listener, which raise, and clients reading from the connections
  // just closed, which see the end of the stream.
  net.changed.notify_all();
}

void inProcessClose(std::int64_t handle) {
  in_process_detail::InProcessNetwork &net = in_process_detail::network();
  std::lock_guard<std::mutex> lock(net.mutex);
  in_process_detail::closeEndpoint(net, handle);
  net.changed.notify_all();
}

// Does not block: the inbox has no size limit, so the answer is the whole size or -1. A missing or
// closed own end is "not connected"; a missing or closed peer is a broken pipe.
std::int64_t inProcessSend(std::int64_t handle, const char *bytes, std::size_t size) {
  in_process_detail::InProcessNetwork &net = in_process_detail::network();
  std::lock_guard<std::mutex> lock(net.mutex);
  const in_process_detail::Endpoint *own = in_process_detail::findEndpoint(net, handle);
  if (own == nullptr || own->closed) {
    Zolv_raise(raised::SocketException, in_process_detail::kNotConnected);
    return -1;
  }
  in_process_detail::Endpoint *peer = in_process_detail::findEndpoint(net, own->peer);
  if (peer == nullptr || peer->closed) {
    Zolv_raise(raised::SocketException, "Broken pipe");
    return -1;
  }
  try {
    // A failed append leaves the string as it was, so no part of the bytes is delivered when
    // memory runs out.
    peer->inbox.append(bytes, size);
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
    return -1;
  }
  net.changed.notify_all();
  return static_cast<std::int64_t>(size);
}

// The line keeps its newline. From "ab\ncd" the first call returns "ab\n" and leaves "cd"; the
// next waits for another newline or the end of the stream, and at the end returns "cd".
void *inProcessReadLine(std::int64_t handle) {
  in_process_detail::InProcessNetwork &net = in_process_detail::network();
  std::unique_lock<std::mutex> lock(net.mutex);
  for (;;) {
    in_process_detail::Endpoint *own = in_process_detail::findEndpoint(net, handle);
    if (own == nullptr) {
      Zolv_raise(raised::SocketException, in_process_detail::kNotConnected);
      return newRuntimeString(std::string_view());
    }
    const std::size_t newline = own->inbox.find('\n');
    if (newline != std::string::npos) {
      std::string line = own->inbox.substr(0, newline + 1);
      own->inbox.erase(0, newline + 1);
      return in_process_detail::textOrKept(own, line, StreamTextUnit::Whole);
    }
    if (in_process_detail::atEndOfStream(net, *own)) {
      std::string rest = std::move(own->inbox);
      // A moved-from string has unspecified content, and textOrKept may put the bytes back into
      // this inbox, so it is emptied explicitly.
      own->inbox.clear();
      return in_process_detail::textOrKept(own, rest, StreamTextUnit::Whole);
    }
    if (!waitOnceUnlessInterrupted(net.changed, lock))
      return in_process_detail::interrupted(newRuntimeString(std::string_view()));
  }
}

// Returns what is there, up to maxBytes, without waiting for the full amount. maxBytes must be at
// least 1, which the calling native ensures: 0 would give an empty string that reads like the end
// of the stream.
void *inProcessReceive(std::int64_t handle, std::int64_t maxBytes) {
  in_process_detail::InProcessNetwork &net = in_process_detail::network();
  std::unique_lock<std::mutex> lock(net.mutex);
  for (;;) {
    in_process_detail::Endpoint *own = in_process_detail::findEndpoint(net, handle);
    if (own == nullptr) {
      Zolv_raise(raised::SocketException, in_process_detail::kNotConnected);
      return newRuntimeString(std::string_view());
    }
    if (!own->inbox.empty()) {
      const std::size_t count = std::min<std::size_t>(own->inbox.size(), static_cast<std::size_t>(maxBytes));
      std::string taken = own->inbox.substr(0, count);
      own->inbox.erase(0, count);
      return in_process_detail::textOrKept(own, taken, StreamTextUnit::Block);
    }
    // Reached only with an empty inbox, so bytes sent before the peer closed are still delivered
    // before the end is reported.
    if (in_process_detail::atEndOfStream(net, *own)) return newRuntimeString(std::string_view());
    if (!waitOnceUnlessInterrupted(net.changed, lock))
      return in_process_detail::interrupted(newRuntimeString(std::string_view()));
  }
}

// Answers the number of bytes stored, 0 at the end of the stream and -1 after raising.
std::int64_t inProcessReceiveBytes(std::int64_t handle, void *destination, std::int64_t count) {
  in_process_detail::InProcessNetwork &net = in_process_detail::network();
  std::unique_lock<std::mutex> lock(net.mutex);
  for (;;) {
    in_process_detail::Endpoint *own = in_process_detail::findEndpoint(net, handle);
    if (own == nullptr) {
      Zolv_raise(raised::SocketException, in_process_detail::kNotConnected);
      return -1;
    }
    if (!own->inbox.empty()) {
      const std::size_t n = std::min<std::size_t>(own->inbox.size(), static_cast<std::size_t>(count));
      std::string error;
      if (!copyBytesIntoByteArray(destination, reinterpret_cast<const unsigned char *>(own->inbox.data()), n, error)) {
        Zolv_raise(raised::TypeError, error.empty() ? "Expected Byte[]" : error.c_str());
        return -1;
      }
      // Removed only after the copy succeeded: a destination that is refused leaves the bytes for
      // the next read.
      own->inbox.erase(0, n);
      return static_cast<std::int64_t>(n);
    }
    if (in_process_detail::atEndOfStream(net, *own)) return 0;
    if (!waitOnceUnlessInterrupted(net.changed, lock)) return in_process_detail::interrupted(-1);
  }
}

void *inProcessReceiveAll(std::int64_t handle) {
  in_process_detail::InProcessNetwork &net = in_process_detail::network();
  std::unique_lock<std::mutex> lock(net.mutex);
  std::string all;
  for (;;) {
    in_process_detail::Endpoint *own = in_process_detail::findEndpoint(net, handle);
    if (own == nullptr) {
      // freed by the close that ended the stream
      if (!all.empty()) return in_process_detail::textOrKept(nullptr, all, StreamTextUnit::Whole);
      Zolv_raise(raised::SocketException, in_process_detail::kNotConnected);
      return newRuntimeString(std::string_view());
    }
    all += own->inbox;
    // Emptied on each pass, or the same bytes would be added again after the next wait.
    own->inbox.clear();
    if (in_process_detail::atEndOfStream(net, *own))
      return in_process_detail::textOrKept(own, all, StreamTextUnit::Whole);
    if (!waitOnceUnlessInterrupted(net.changed, lock))
      return in_process_detail::interrupted(newRuntimeString(std::string_view()));
  }
}

} // namespace zolv::runtime::net
