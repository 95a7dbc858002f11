// The in-process transport through the socket natives: ephemeral ports and
// handle numbers, line ends and the end of the stream, closes at either end
// and at both, receive counts, byte copies, and the waits a close ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/net/NetNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// Null becomes "<null>", so an expected "" also proves that a real, empty string came back.
std::string lineOf(void *value) { return value == nullptr ? "<null>" : static_cast<const char *>(value); }

// Listener handles of these tests, apart from the connection handles.
std::int64_t nextListener() {
  // Counts down over all tests of the process: the first call gives -5000000000000000000, the next
  // -5000000000000000001. The counter has no lock, so it is for the test's main thread only.
  static std::int64_t next = -5000000000000000000LL;
  return next--;
}

// Plain handle numbers: copying a Pair opens nothing and its end closes nothing, so each test has
// to close the handles itself.
struct Pair {
  std::int64_t listener, client, server;
};

// A listener on a fresh port, one connection and its accepted end.
Pair connectedPair() {
  Pair pair{nextListener(), -1, -1};
  const std::int64_t port = zolv_net_ServerSocket__bindAndListen(pair.listener, nullptr, 0, 0);
  // The same thread connects and then accepts, so connect must return while the connection still
  // waits to be accepted.
  pair.client = zolv_net_Socket__connect(text("localhost"), port);
  pair.server = zolv_net_ServerSocket__accept(pair.listener);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function must return a
  // Pair.
  EXPECT_EQ(takeError(), "");
  return pair;
}

// Several tests call this after closing one of the ends themselves, so a second close of the same
// handle has to be harmless.
void closePair(const Pair &pair) {
  zolv_net_Socket__closeHandle(pair.client);
  zolv_net_Socket__closeHandle(pair.server);
  zolv_net_ServerSocket__closeHandle(pair.listener);
}

TEST(InProcessNetwork, PortsAndHandlesAreCountedOut) {
  const std::int64_t first = nextListener(), second = nextListener();
  const std::int64_t port = zolv_net_ServerSocket__bindAndListen(first, nullptr, 0, 0);
  EXPECT_GE(port, 49152);
  const std::int64_t next = zolv_net_ServerSocket__bindAndListen(second, text(""), 0, 0);
  // Ephemeral ports go up by one and wrap from 65535 to 49152: after 50000 comes 50001.
  EXPECT_EQ(next, port == 65535 ? 49152 : port + 1);
  const std::int64_t a = zolv_net_Socket__connect(text("127.0.0.1"), port);
  const std::int64_t b = zolv_net_Socket__connect(text("0.0.0.0"), port);
  EXPECT_LE(a, -1000000);
  // Each connection takes two numbers, counting down: the client's, then its accepted end's. If a
  // is -1000000, its accepted end is -1000001, b is -1000002 and b's accepted end is -1000003.
  EXPECT_EQ(b, a - 2);
  // Connections are accepted in the order in which they were made.
  EXPECT_EQ(zolv_net_ServerSocket__accept(first), a - 1);
  EXPECT_EQ(zolv_net_ServerSocket__accept(first), b - 1);
  // An explicit port twice; free again once its listener closes.
  const std::int64_t third = nextListener();
  // A refused bind gives -1 with a pending error and doesn't use up the handle: third is tried
  // twice in vain and then binds below.
  EXPECT_EQ(zolv_net_ServerSocket__bindAndListen(third, nullptr, port, 0), -1);
  EXPECT_EQ(takeError(), "zolv.net.BindException: Address already in use");
  EXPECT_EQ(zolv_net_ServerSocket__bindAndListen(third, nullptr, 70000, 0), -1);
  EXPECT_EQ(takeError(), "zolv.net.BindException: ServerSocket.bind: port out of range");
  // a and b are still open at this point, so it is the listener alone that holds the port.
  zolv_net_ServerSocket__closeHandle(first);
  EXPECT_EQ(zolv_net_ServerSocket__bindAndListen(third, nullptr, port, 0), port);
  EXPECT_EQ(takeError(), "");
  for (std::int64_t handle : {a, a - 1, b, b - 1}) zolv_net_Socket__closeHandle(handle);
  zolv_net_ServerSocket__closeHandle(second);
  zolv_net_ServerSocket__closeHandle(third);
}

TEST(InProcessNetwork, LinesThenTheRestThenNothing) {
  const Pair pair = connectedPair();
  // The result counts bytes, line end included: 'a', '\n' and 'b' make 3.
  EXPECT_EQ(zolv_net_Socket__send(pair.client, text("a\nb")), 3);
  zolv_net_Socket__closeHandle(pair.client);
  // What was sent before the close stays readable: the full line with its line end, then the tail
  // without one, then "" for the end of the stream, which raises no error.
  for (const char *expected : {"a\n", "b", ""}) EXPECT_EQ(lineOf(zolv_net_Socket__readLineNative(pair.server)), expected);
  EXPECT_EQ(takeError(), "");
  closePair(pair);
}

TEST(InProcessNetwork, SendsAfterAClose) {
  const Pair pair = connectedPair();
  zolv_net_Socket__closeHandle(pair.server);
  // The error tells which end was closed: the other one gives "Broken pipe", one's own, as in the
  // second half, "Socket is not connected".
  EXPECT_EQ(zolv_net_Socket__send(pair.client, text("x")), -1);
  EXPECT_EQ(takeError(), "zolv.net.SocketException: Broken pipe");
  const Pair other = connectedPair();
  zolv_net_Socket__closeHandle(other.client);
  EXPECT_EQ(zolv_net_Socket__send(other.client, text("x")), -1);
  EXPECT_EQ(takeError(), "zolv.net.SocketException: Socket is not connected");
  closePair(pair);
  closePair(other);
}

TEST(InProcessNetwork, EndsClosedAtBothSidesAreFreed) {
  const Pair pair = connectedPair();
  zolv_net_Socket__closeHandle(pair.client);
  zolv_net_Socket__closeHandle(pair.server);
  struct Case {
    const char *what;
    std::string error;
  };
  // In each row the comma operator makes the call, drops its result and then takes the error.
  // Braced lists are evaluated left to right, so a row's text comes from its own call.
  const Case cases[] = {
      {"line", (zolv_net_Socket__readLineNative(pair.server), takeError())},
      {"receive", (zolv_net_Socket__receive(pair.client, 1), takeError())},
      {"all", (zolv_net_Socket__receiveAll(pair.client), takeError())},
      {"send", (zolv_net_Socket__send(pair.server, text("x")), takeError())},
  };
  for (const Case &row : cases) EXPECT_EQ(row.error, "zolv.net.SocketException: Socket is not connected") << row.what;
  zolv_net_ServerSocket__closeHandle(pair.listener);
}

TEST(InProcessNetwork, ReceiveCountsAndByteCopies) {
  const Pair pair = connectedPair();
  zolv_net_Socket__send(pair.client, text("0123456789"));
  EXPECT_EQ(lineOf(zolv_net_Socket__receive(pair.server, 3)), "012");
  // A count of 0 asks for all that is waiting: 10 bytes were sent and 3 taken, so 7 come back.
  EXPECT_EQ(lineOf(zolv_net_Socket__receive(pair.server, 0)), "3456789");
  zolv_net_Socket__send(pair.client, text("abcdef"));
  void *small = arrayOf("Array<Byte>", 4);
  // More asked than the array holds, more waiting than that: refused, kept.
  EXPECT_EQ(zolv_net_Socket__receiveBytes(pair.server, small, 6), -1);
  EXPECT_EQ(takeError(), "TypeError: Destination Byte[] is too small");
  // The refused call took nothing, so the six bytes are still there: this one takes "abcd" and
  // leaves "ef" for receiveAll.
  EXPECT_EQ(zolv_net_Socket__receiveBytes(pair.server, small, 4), 4);
  std::vector<unsigned char> bytes;
  std::string error;
  ASSERT_TRUE(copyByteArrayToVector(small, bytes, error));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcd");
  // Closed before receiveAll, so that the stream has an end to read up to.
  zolv_net_Socket__closeHandle(pair.client);
  EXPECT_EQ(lineOf(zolv_net_Socket__receiveAll(pair.server)), "ef");
  closePair(pair);
}

// Bytes that cannot be a String: each text read raises and leaves them all
// for receiveBytes.
TEST(InProcessNetwork, TextReadsOfDataThatCannotBeTextLeaveTheBytes) {
  // The length is given because the data starts with a NUL byte; without it the string would end
  // there and be empty. The data also holds bytes that are not UTF-8, yet the NUL is what gets
  // reported.
  const std::string binary("\x00\x01\x02\xff\x00\x41\x42\x80\x0a", 9);
  const std::string nul = "zolv.net.SocketException: Socket data contains a NUL byte (read it with receiveBytes)";
  struct Case {
    std::string bytes;
    // A plain function pointer, so that every read fits the table; receive takes a count as well,
    // so a lambda without captures fixes it at 100.
    void *(*read)(std::int64_t);
    std::string error;
  };
  const Case cases[] = {
      {binary, zolv_net_Socket__receiveAll, nul},
      {binary, zolv_net_Socket__readLineNative, nul},
      {binary, [](std::int64_t handle) { return zolv_net_Socket__receive(handle, 100); }, nul},
      {"A\xff\n", zolv_net_Socket__readLineNative,
       "zolv.net.SocketException: Socket data is not valid UTF-8 at byte 1 (read it with receiveBytes)"},
  };
  for (const Case &row : cases) {
    // A new connection for each row, so no bytes left from one case can reach the next.
    const Pair pair = connectedPair();
    void *sent = arrayOf("Array<Byte>", static_cast<std::int64_t>(row.bytes.size()));
    std::string error;
    ASSERT_TRUE(copyBytesIntoByteArray(sent, reinterpret_cast<const unsigned char *>(row.bytes.data()),
                                       row.bytes.size(), error));
    EXPECT_EQ(zolv_net_Socket__sendBytes(pair.client, sent), static_cast<std::int64_t>(row.bytes.size()));
    zolv_net_Socket__closeHandle(pair.client);
    // A refused text read returns an empty string, not null, so only the pending error tells it
    // from the end of the stream.
    EXPECT_EQ(lineOf(row.read(pair.server)), "");
    EXPECT_EQ(takeError(), row.error);
    void *back = arrayOf("Array<Byte>", 64);
    // The array is larger than any row's data, so the result is the number of bytes that were
    // waiting: the full size shows that the failed read took none.
    EXPECT_EQ(zolv_net_Socket__receiveBytes(pair.server, back, 64), static_cast<std::int64_t>(row.bytes.size()));
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(copyByteArrayToVector(back, bytes, error));
    // The array has 64 elements, so only the part that was filled is compared.
    EXPECT_TRUE(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(row.bytes.size())) == row.bytes);
    // 0 without an error is the end of the stream: the bytes came back once and nothing follows
    // them.
    EXPECT_EQ(zolv_net_Socket__receiveBytes(pair.server, back, 64), 0);
    EXPECT_EQ(takeError(), "");
    closePair(pair);
  }
}

TEST(InProcessNetwork, AnAcceptWaitingOnAClosedListenerRaises) {
  const std::int64_t listener = nextListener();
  ASSERT_GT(zolv_net_ServerSocket__bindAndListen(listener, nullptr, 0, 0), 0);
  std::int64_t accepted = 0;
  std::string error;
  // Only this flag is used by both threads at once; accepted and error are read after the join and
  // need no protection.
  std::atomic<bool> accepting{false};
  markRuntimeThreadsStarted();
  std::thread acceptor([&] {
    // First in the thread's body, so it is destroyed last and spans every runtime call the thread
    // makes.
    CollectorThreadScope registered;
    accepting.store(true);
    accepted = zolv_net_ServerSocket__accept(listener);
    // Taken on the thread that made the call, before that thread ends.
    error = takeError();
  });
  // Closed once the acceptor is (very likely) waiting.
  while (!accepting.load()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  zolv_net_ServerSocket__closeHandle(listener);
  acceptor.join();
  EXPECT_EQ(accepted, -1);
  EXPECT_EQ(error, "zolv.net.SocketException: Server socket is closed");
}

TEST(InProcessNetwork, ALineReadOnOnesOwnClosedEndEnds) {
  const Pair pair = connectedPair();
  // Without a line end the read cannot finish on this text; it has to wait for more, and the close
  // below is what ends the wait.
  zolv_net_Socket__send(pair.client, text("partial"));
  std::string line = "unset";
  markRuntimeThreadsStarted();
  std::thread reader([&] {
    CollectorThreadScope registered;
    line = lineOf(zolv_net_Socket__readLineNative(pair.server));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  zolv_net_Socket__closeHandle(pair.server);
  reader.join();
  // Unlike the waiting accept, which raises, this read returns the part of the line that had
  // arrived.
  EXPECT_EQ(line, "partial");
  closePair(pair);
}

TEST(InProcessNetwork, ConnectionsNeverAcceptedEndWithTheirListener) {
  const std::int64_t listener = nextListener();
  const std::int64_t port = zolv_net_ServerSocket__bindAndListen(listener, nullptr, 0, 0);
  const std::int64_t client = zolv_net_Socket__connect(text("localhost"), port);
  // Nobody accepted the connection, so closing the listener acts as the close of its other end:
  // the client reads an empty rest and its send fails with "Broken pipe".
  zolv_net_ServerSocket__closeHandle(listener);
  EXPECT_EQ(lineOf(zolv_net_Socket__receiveAll(client)), "");
  EXPECT_EQ(zolv_net_Socket__send(client, text("x")), -1);
  EXPECT_EQ(takeError(), "zolv.net.SocketException: Broken pipe");
  zolv_net_Socket__closeHandle(client);
  // The port has no in-process listener: the connection goes to the OS
  // (where, on a port nobody listens on, it is refused or fails).
  EXPECT_EQ(zolv_net_Socket__connect(text("localhost"), port), -1);
  EXPECT_NE(takeError(), "");
}

} // namespace
} // namespace zolv::runtime::testing
