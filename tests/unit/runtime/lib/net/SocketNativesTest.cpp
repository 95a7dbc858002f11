// Sockets through the operating system against python3 peers on 127.0.0.1:
// lines with "\r\n", bytes left pending by a line read, receive caps, the
// receive and connect time-outs, refused connections, a closed peer (no
// SIGPIPE), a close that wakes a blocked reader, listening errors, names,
// and two thousand open sockets.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/objects/GcFront.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/RuntimeThreads.h"
#include "runtime/lib/collections/CollectionNatives.h"
#include "runtime/lib/collections/ElementKinds.h"
#include "runtime/lib/net/NetNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"
#include "tests/unit/runtime/lib/net/PythonPeer.h"
#include "tests/unit/runtime/lib/net/SentBytes.h"

namespace zolv::runtime::testing {
namespace {

std::string textOf(void *value) { return value == nullptr ? "<null>" : static_cast<const char *>(value); }

std::string readLine(std::int64_t handle) { return textOf(zolv_net_Socket__readLineNative(handle)); }

std::int64_t connectTo(int port) {
  const std::int64_t handle = zolv_net_Socket__connect(text("127.0.0.1"), port);
  EXPECT_EQ(takeError(), "");
  return handle;
}

void *byteArrayOfSize(std::int64_t size) { return arrayOf("Array<Byte>", size); }

std::string bytesOf(void *array) {
  std::vector<unsigned char> bytes;
  std::string error;
  EXPECT_TRUE(copyByteArrayToVector(array, bytes, error)) << error;
  return std::string(bytes.begin(), bytes.end());
}

TEST(SocketNatives, LinesKeepTheirEndsAndLeaveTheRestPending) {
  PythonPeer peer(serveOnce("c.sendall(b'first\\r\\nsecond\\nabcdefg'); c.close()"));
  ASSERT_GT(peer.port(), 0);
  const std::int64_t handle = connectTo(peer.port());
  ASSERT_GE(handle, 0);
  EXPECT_EQ(readLine(handle), "first\r\n");
  // What the line read took ahead of the caller comes first, without a receive.
  EXPECT_EQ(textOf(zolv_net_Socket__receive(handle, 3)), "sec");
  EXPECT_EQ(readLine(handle), "ond\n");
  void *bytes = byteArrayOfSize(2);
  EXPECT_EQ(zolv_net_Socket__receiveBytes(handle, bytes, 2), 2);
  EXPECT_EQ(bytesOf(bytes), "ab");
  // At the end of the stream: the unterminated rest, then nothing.
  EXPECT_EQ(readLine(handle), "cdefg");
  EXPECT_EQ(readLine(handle), "");
  EXPECT_EQ(textOf(zolv_net_Socket__receive(handle, 10)), "");
  EXPECT_EQ(takeError(), "");
  zolv_net_Socket__closeHandle(handle);
}

// Lines of every size around the reader's 4,096-byte receives, sent in
// pieces of 1,000 bytes that cut lines and two-byte characters apart, come
// back whole and in order, each a string block of its own bytes that the
// thread's ring does not pin; then the unterminated rest, then nothing.
TEST(SocketNatives, LinesCutAcrossReceivesComeBackWhole) {
  const std::size_t sizes[] = {1, 2, 100, 4095, 4096, 4097, 10000, 100000, 3};
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(sizes); ++i)
    expected.push_back(std::string(sizes[i] - 1, static_cast<char>('a' + i)) + "\n");
  std::string accents;
  for (int i = 0; i < 3000; ++i) accents += "\xc3\xa9";
  expected.push_back(accents + "\r\n");
  expected.push_back("tail");
  PythonPeer peer(serveOnce(
      "data = b''.join(bytes([97 + i]) * (n - 1) + b'\\n' for i, n in enumerate([" +
      [&] {
        std::string list;
        for (const std::size_t size : sizes) list += std::to_string(size) + ",";
        return list;
      }() +
      "])) + '\\u00e9'.encode() * 3000 + b'\\r\\ntail'; "
      "[(c.sendall(data[i:i + 1000]), time.sleep(0.002)) for i in range(0, len(data), 1000)]; c.close()"));
  ASSERT_GT(peer.port(), 0);
  const std::int64_t handle = connectTo(peer.port());
  ASSERT_GE(handle, 0);
  for (const std::string &line : expected) {
    SCOPED_TRACE(line.size());
    const std::uint64_t pins = recentAllocationCount();
    void *got = zolv_net_Socket__readLineNative(handle);
    EXPECT_EQ(recentAllocationCount(), pins);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(textOf(got) == line) << textOf(got).size() << " bytes";
    EXPECT_LT(gcBlockCapacity(got), line.size() + 1 + 16);
  }
  EXPECT_EQ(readLine(handle), "");
  EXPECT_EQ(takeError(), "");
  zolv_net_Socket__closeHandle(handle);
}

// Text reads of bytes that cannot be a String raise instead of answering a
// shorter text, and leave the bytes for receiveBytes: what python3 sent
// arrives whole.
TEST(SocketNatives, TextReadsOfDataThatCannotBeTextRaiseAndLeaveTheBytes) {
  enum class Read { Line, All, Block };
  struct Case {
    const char *sent;  // a python3 bytes literal
    std::string bytes;
    Read read;
    std::string text, error;
  };
  const std::string binary("\x00\x01\x02\xff\x00\x41\x42\x80\x0a", 9);
  const std::string nul = "zolv.net.SocketException: Socket data contains a NUL byte (read it with receiveBytes)";
  const Case cases[] = {
      {"b'\\x00\\x01\\x02\\xff\\x00AB\\x80\\n'", binary, Read::All, "", nul},
      {"b'\\x00\\x01\\x02\\xff\\x00AB\\x80\\n'", binary, Read::Line, "", nul},
      {"b'\\x00\\x01\\x02\\xff\\x00AB\\x80\\n'", binary, Read::Block, "", nul},
      {"b'text\\x00after'", std::string("text\0after", 10), Read::All, "", nul},
      {"b'A\\xff\\n'", "A\xff\n", Read::Line, "",
       "zolv.net.SocketException: Socket data is not valid UTF-8 at byte 1 (read it with receiveBytes)"},
      {"b'ok A\\xe2\\x82'", "ok A\xe2\x82", Read::All, "",
       "zolv.net.SocketException: Socket data is not valid UTF-8 at byte 4 (read it with receiveBytes)"},
      {"'caf\\u00e9 \\u20ac\\n'.encode()", "caf\xc3\xa9 \xe2\x82\xac\n", Read::Line, "caf\xc3\xa9 \xe2\x82\xac\n", ""},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.sent);
    PythonPeer peer(serveOnce(std::string("c.sendall(") + row.sent + "); c.close()"));
    const std::int64_t handle = connectTo(peer.port());
    ASSERT_GE(handle, 0);
    void *answer = row.read == Read::Line  ? zolv_net_Socket__readLineNative(handle)
                   : row.read == Read::All ? zolv_net_Socket__receiveAll(handle)
                                           : zolv_net_Socket__receive(handle, 100);
    EXPECT_EQ(takeError(), row.error);
    EXPECT_EQ(textOf(answer), row.text);
    if (!row.error.empty()) {
      // Nothing was taken: the bytes come whole, then the end of the stream.
      std::string arrived;
      void *block = byteArrayOfSize(64);
      for (std::int64_t got; (got = zolv_net_Socket__receiveBytes(handle, block, 64)) > 0;)
        arrived += bytesOf(block).substr(0, static_cast<std::size_t>(got));
      EXPECT_EQ(takeError(), "");
      EXPECT_TRUE(arrived == row.bytes) << arrived.size() << " bytes";
    }
    zolv_net_Socket__closeHandle(handle);
  }
}

TEST(SocketNatives, ReceiveCountsDefaultAndAreCapped) {
  PythonPeer peer(serveOnce("c.sendall(b'x' * 5000000); time.sleep(30)"));
  const std::int64_t handle = connectTo(peer.port());
  // Let every byte arrive, so each receive could take more than its cap.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  struct Case {
    std::int64_t maxBytes;
    std::size_t most;
  };
  for (const Case row : {Case{0, 4096}, Case{-5, 4096}, Case{5000000, 1048576}, Case{3, 3}}) {
    const std::string got = textOf(zolv_net_Socket__receive(handle, row.maxBytes));
    EXPECT_GE(got.size(), 1u) << row.maxBytes;
    EXPECT_LE(got.size(), row.most) << row.maxBytes;
  }
  void *destination = byteArrayOfSize(4);
  EXPECT_EQ(zolv_net_Socket__receiveBytes(handle, nullptr, 4), -1);
  EXPECT_EQ(takeError(), "TypeError: Destination buffer cannot be null");
  EXPECT_EQ(zolv_net_Socket__receiveBytes(handle, destination, 4), 4);
  EXPECT_EQ(takeError(), "");
  zolv_net_Socket__closeHandle(handle);
}

// A Byte[] with every byte set from the text.
void *byteArrayOf(const std::string &bytes, const char *className = "Array<Byte>") {
  void *array = arrayOf(className, static_cast<std::int64_t>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i)
    zolv_collections_Array_setInt(array, static_cast<std::int64_t>(i), static_cast<signed char>(bytes[i]));
  return array;
}

// Blocks go out from the array and come back into it whole, plain and
// synchronised arrays alike; a receive leaves the bytes past what arrived
// as they were, and one into an array smaller than it may take still
// refuses only what does not fit.
TEST(SocketNatives, ByteBlocksGoOutAndComeBackWhole) {
  PythonPeer peer(serveOnce(
      "def take(n):\n        got = b''\n        while len(got) < n: got += c.recv(n - len(got))\n        return got\n"
      "    for n in (70000, 3000):\n        c.sendall(take(n))\n"
      "    for reply in (b'abc', b'xy', b'0123456789'):\n        take(1)\n        c.sendall(reply)\n"
      "    time.sleep(30)"));
  const std::int64_t handle = connectTo(peer.port());
  ASSERT_GE(handle, 0);
  std::string block(70000, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  struct Case {
    const char *className;
    std::size_t size;
  };
  for (const Case row : {Case{"Array<Byte>", 70000}, Case{"ArraySync<Byte>", 3000}}) {
    const std::string sent = block.substr(0, row.size);
    EXPECT_EQ(zolv_net_Socket__sendBytes(handle, byteArrayOf(sent, row.className)),
              static_cast<std::int64_t>(row.size));
    void *back = arrayOf(row.className, 65536);
    std::string echoed;
    while (echoed.size() < row.size) {
      const std::int64_t got = zolv_net_Socket__receiveBytes(handle, back, 65536);
      ASSERT_GT(got, 0) << takeError();
      echoed += bytesOf(back).substr(0, static_cast<std::size_t>(got));
    }
    EXPECT_TRUE(echoed == sent) << row.className;
    EXPECT_EQ(takeError(), "");
  }
  void *go = byteArrayOf("g");
  void *eight = byteArrayOf("zzzzzzzz");
  EXPECT_EQ(zolv_net_Socket__sendBytes(handle, go), 1);
  EXPECT_EQ(zolv_net_Socket__receiveBytes(handle, eight, 8), 3);
  EXPECT_EQ(bytesOf(eight), "abczzzzz");
  void *four = byteArrayOf("zzzz");
  EXPECT_EQ(zolv_net_Socket__sendBytes(handle, go), 1);
  EXPECT_EQ(zolv_net_Socket__receiveBytes(handle, four, 100), 2);
  EXPECT_EQ(bytesOf(four), "xyzz");
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(zolv_net_Socket__sendBytes(handle, go), 1);
  EXPECT_EQ(zolv_net_Socket__receiveBytes(handle, four, 100), -1);
  EXPECT_EQ(takeError(), "TypeError: Destination Byte[] is too small");
  zolv_net_Socket__closeHandle(handle);
}

void ignoreSignal(int) {}

// 20 MiB to a reader that starts late and reads slowly, with a send
// time-out set, while a signal interrupts the sending thread every
// millisecond or two: the send is taken in many partial pieces, and each
// must go on where the last ended. The python3 peer's digest of what
// arrived is that of the file of the bytes sent.
TEST(SocketNatives, APartialSendGoesOnWhereItStopped) {
  const SentBytes sent(20 * 1024 * 1024, 20261229);
  PythonPeer peer(serveOnce(sent.judge("c.recv(65536)", "c.sendall", "    ", 0.5, 0.0005) + "\n    time.sleep(30)"));
  const std::int64_t handle = connectTo(peer.port());
  ASSERT_GE(handle, 0);
  zolv_net_Socket__setTimeoutMillis(handle, 120000);
  struct sigaction interrupting {}, previous{};
  interrupting.sa_handler = ignoreSignal;  // no SA_RESTART: a blocked send returns what it took
  sigemptyset(&interrupting.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &interrupting, &previous), 0);
  const pthread_t sender = ::pthread_self();
  std::atomic<bool> sending{true};
  std::atomic<int> interruptions{0};
  std::thread interrupter([&] {
    while (sending.load()) {
      ::pthread_kill(sender, SIGUSR1);
      interruptions.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(1500));
    }
  });
  void *data = byteArrayOf(sent.bytes());
  const std::int64_t count = zolv_net_Socket__sendBytes(handle, data);
  sending.store(false);
  interrupter.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(count, static_cast<std::int64_t>(sent.bytes().size()));
  EXPECT_GT(interruptions.load(), 10);
  const std::string verdict = readLine(handle);
  EXPECT_TRUE(sent.whole(verdict)) << verdict;
  zolv_net_Socket__closeHandle(handle);
}

TEST(SocketNatives, ReceiveTimeOutRaisesItsOwnTypeAndZeroRemovesIt) {
  PythonPeer peer(serveOnce("time.sleep(0.6); c.sendall(b'late\\n'); time.sleep(30)"));
  const std::int64_t handle = connectTo(peer.port());
  zolv_net_Socket__setTimeoutMillis(handle, 100);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(readLine(handle), "");
  EXPECT_EQ(takeError(), "zolv.net.SocketTimeoutException: Socket receive timed out");
  EXPECT_EQ(textOf(zolv_net_Socket__receive(handle, 10)), "");
  EXPECT_EQ(takeError(), "zolv.net.SocketTimeoutException: Socket receive timed out");
  // Without a time-out the read waits for the late line.
  zolv_net_Socket__setTimeoutMillis(handle, 0);
  EXPECT_EQ(readLine(handle), "late\n");
  EXPECT_EQ(takeError(), "");
  // Past 32 bits the option is the largest it can hold.
  zolv_net_Socket__setTimeoutMillis(handle, 4294967296LL);
  EXPECT_EQ(takeError(), "");
  zolv_net_Socket__closeHandle(handle);
}

TEST(SocketNatives, ConnectTimeOutAgainstAFullQueue) {
  // A listener that never accepts, with the shortest queue: once the queue
  // is full, new connections wait until their time-out.
  PythonPeer peer("import socket, time\n"
                  "s = socket.socket()\n"
                  "s.bind(('127.0.0.1', 0))\n"
                  "s.listen(0)\n"
                  "print(s.getsockname()[1], flush=True)\n"
                  "time.sleep(60)\n");
  ASSERT_GT(peer.port(), 0);
  std::vector<std::int64_t> opened;
  std::string error;
  for (int attempt = 0; attempt < 16 && error.empty(); ++attempt) {
    const auto started = std::chrono::steady_clock::now();
    const std::int64_t handle = zolv_net_Socket__connectTimeout(text("127.0.0.1"), peer.port(), 300);
    error = takeError();
    if (handle >= 0) opened.push_back(handle);
    if (!error.empty()) {
      EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
      EXPECT_EQ(handle, -1);
    }
  }
  EXPECT_EQ(error, "zolv.net.ConnectException: Connection timed out");
  for (std::int64_t handle : opened) zolv_net_Socket__closeHandle(handle);
}

// A connection made within a time-out is a blocking socket again: a read
// waits for a late line, a send of more than the buffers hold waits for
// the reader.
TEST(SocketNatives, AConnectionMadeWithinATimeOutBlocksAgain) {
  const SentBytes sent(8 * 1024 * 1024, 7);
  PythonPeer peer(serveOnce("time.sleep(0.3); c.sendall(b'late\\n')\n    " +
                            sent.judge("c.recv(65536)", "c.sendall", "    ", 0.3) + "\n    time.sleep(30)"));
  const std::int64_t handle = zolv_net_Socket__connectTimeout(text("127.0.0.1"), peer.port(), 20000);
  ASSERT_GE(handle, 0) << takeError();
  EXPECT_EQ(readLine(handle), "late\n");
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(zolv_net_Socket__sendBytes(handle, byteArrayOf(sent.bytes())), static_cast<std::int64_t>(sent.bytes().size()));
  EXPECT_EQ(takeError(), "");
  const std::string verdict = readLine(handle);
  EXPECT_TRUE(sent.whole(verdict)) << verdict;
  zolv_net_Socket__closeHandle(handle);
}

TEST(SocketNatives, RefusedUnknownAndOutOfRange) {
  // A port that was just free: nothing listens there.
  const std::int64_t probe = zolv_net_ServerSocket__create();
  const std::int64_t port = zolv_net_ServerSocket__bindAndListen(probe, text("127.0.0.1"), 0, 1);
  zolv_net_ServerSocket__closeHandle(probe);
  EXPECT_EQ(zolv_net_Socket__connect(text("127.0.0.1"), port), -1);
  EXPECT_EQ(takeError(), "zolv.net.ConnectException: Connection refused");
  EXPECT_EQ(zolv_net_Socket__connect(text("no-such-host.invalid"), 80), -1);
  EXPECT_EQ(takeError(), "zolv.net.UnknownHostException: Unable to resolve host: no-such-host.invalid");
  EXPECT_EQ(zolv_net_Socket__connect(text("localhost"), 70000), -1);
  EXPECT_EQ(takeError(), "zolv.net.SocketException: Socket.connect: port out of range");
  EXPECT_EQ(zolv_net_Socket__connect(text("example.test"), -1), -1);
  EXPECT_EQ(takeError(), "zolv.net.SocketException: Socket.connect: port out of range");
  EXPECT_EQ(zolv_net_Socket__connect(nullptr, 1), -1);
  EXPECT_EQ(takeError(), "zolv.net.UnknownHostException: Host cannot be empty");
  for (const std::int64_t none : {std::int64_t{-1}}) {
    EXPECT_EQ(zolv_net_Socket__send(none, text("x")), -1);
    EXPECT_EQ(takeError(), "zolv.net.SocketException: Socket is not connected");
    EXPECT_EQ(readLine(none), "");
    EXPECT_EQ(takeError(), "zolv.net.SocketException: Socket is not connected");
    zolv_net_Socket__setTimeoutMillis(none, 5);
    EXPECT_EQ(takeError(), "zolv.net.SocketException: Socket is not connected");
  }
}

TEST(SocketNatives, AClosedPeerGivesBrokenPipeNotASignal) {
  PythonPeer peer(serveOnce("c.close(); time.sleep(30)"));
  const std::int64_t handle = connectTo(peer.port());
  EXPECT_EQ(readLine(handle), "");
  const std::string block(65536, 'y');
  std::string error;
  for (int i = 0; i < 100 && error.empty(); ++i) {
    (void)zolv_net_Socket__send(handle, text(block.c_str()));
    error = takeError();
    if (error.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(error, "zolv.net.SocketException: Broken pipe");
  zolv_net_Socket__closeHandle(handle);
}

TEST(SocketNatives, ACloseWakesABlockedReaderWhichReportsIt) {
  PythonPeer peer(serveOnce("time.sleep(30)"));
  const std::int64_t handle = connectTo(peer.port());
  std::string line = "unset", error;
  std::atomic<bool> reading{false};
  markRuntimeThreadsStarted();
  std::thread reader([&] {
    CollectorThreadScope registered;
    reading.store(true);
    line = readLine(handle);
    error = takeError();
  });
  // Closed once the reader is (very likely) blocked in its read.
  while (!reading.load()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  zolv_net_Socket__closeHandle(handle);
  reader.join();
  EXPECT_EQ(line, "");
  EXPECT_EQ(error, "zolv.net.SocketException: Socket is closed");
}

TEST(SocketNatives, ListeningAcceptingAndItsErrors) {
  const std::int64_t server = zolv_net_ServerSocket__create();
  ASSERT_GE(server, 0);
  const std::int64_t port = zolv_net_ServerSocket__bindAndListen(server, text(""), 0, 0);
  EXPECT_GT(port, 0);
  const std::int64_t client = zolv_net_Socket__connect(text("127.0.0.1"), port);
  void *accepted = zolv_net_ServerSocket__acceptWrapped(server);
  ASSERT_NE(accepted, nullptr);
  const std::int64_t serverSide = Zolv_getField_i64(accepted, "_handle");
  EXPECT_EQ(zolv_net_Socket__send(client, text("ping\n")), 5);
  EXPECT_EQ(readLine(serverSide), "ping\n");
  zolv_net_Socket__closeHandle(client);
  EXPECT_EQ(textOf(zolv_net_Socket__receiveAll(serverSide)), "");
  zolv_net_Socket__closeHandle(serverSide);
  EXPECT_EQ(takeError(), "");

  const std::int64_t other = zolv_net_ServerSocket__create();
  EXPECT_EQ(zolv_net_ServerSocket__bindAndListen(other, text("127.0.0.1"), port, 5), -1);
  EXPECT_EQ(takeError().rfind("zolv.net.BindException: ", 0), 0u);
  EXPECT_EQ(zolv_net_ServerSocket__bindAndListen(other, text("::1"), 0, 5), -1);
  EXPECT_EQ(takeError(), "zolv.net.BindException: Only IPv4 addresses are supported for ServerSocket host");
  EXPECT_EQ(zolv_net_ServerSocket__bindAndListen(other, text("localhost"), 65536, 5), -1);
  EXPECT_EQ(takeError(), "zolv.net.BindException: ServerSocket.bind: port out of range");
  EXPECT_EQ(zolv_net_ServerSocket__bindAndListen(-1, text(""), 0, 5), -1);
  EXPECT_EQ(takeError(), "zolv.net.SocketException: Invalid server socket handle");
  EXPECT_EQ(zolv_net_ServerSocket__accept(-1), -1);
  EXPECT_EQ(takeError(), "zolv.net.SocketException: Server socket is not bound");
  EXPECT_EQ(zolv_net_ServerSocket__wrapAccepted(-1), nullptr);
  zolv_net_ServerSocket__closeHandle(other);
  zolv_net_ServerSocket__closeHandle(server);
}

TEST(SocketNatives, NamesAndAddressTexts) {
  EXPECT_EQ(textOf(zolv_net_InetAddress__resolve(text(""))), "");
  EXPECT_EQ(textOf(zolv_net_InetAddress__resolve(nullptr)), "");
  EXPECT_EQ(textOf(zolv_net_InetAddress__resolve(text("127.0.0.1"))), "127.0.0.1");
  EXPECT_EQ(textOf(zolv_net_InetAddress__resolve(text("no-such-host.invalid"))), "");
  EXPECT_EQ(textOf(zolv_net_InetSocketAddress__toString(text("::1"), 8080)), "::1:8080");
  EXPECT_EQ(textOf(zolv_net_InetSocketAddress__toString(text("h"), -1)), "h:-1");
  EXPECT_EQ(takeError(), "");
}

TEST(SocketNatives, TwoThousandOpenSocketsPastTheSelectLimit) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit before = limit;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 4300) GTEST_SKIP() << "open file limit " << limit.rlim_max;
  limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, 4300);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  const std::int64_t server = zolv_net_ServerSocket__create();
  const std::int64_t port = zolv_net_ServerSocket__bindAndListen(server, text("127.0.0.1"), 0, 1024);
  std::vector<std::int64_t> clients, accepted;
  for (int i = 0; i < 2000; ++i) {
    clients.push_back(zolv_net_Socket__connect(text("127.0.0.1"), port));
    accepted.push_back(zolv_net_ServerSocket__accept(server));
  }
  EXPECT_EQ(takeError(), "");
  EXPECT_GT(accepted.back(), 1023);
  // A timed read waits on a descriptor past 1,023.
  zolv_net_Socket__setTimeoutMillis(accepted.back(), 50);
  EXPECT_EQ(readLine(accepted.back()), "");
  EXPECT_EQ(takeError(), "zolv.net.SocketTimeoutException: Socket receive timed out");
  EXPECT_EQ(zolv_net_Socket__send(clients.back(), text("last\n")), 5);
  EXPECT_EQ(readLine(accepted.back()), "last\n");
  for (std::int64_t handle : clients) zolv_net_Socket__closeHandle(handle);
  for (std::int64_t handle : accepted) zolv_net_Socket__closeHandle(handle);
  zolv_net_ServerSocket__closeHandle(server);
  ::setrlimit(RLIMIT_NOFILE, &before);
}

} // namespace
} // namespace zolv::runtime::testing
