/*
 * Splits a byte stream into length-prefixed messages and writes messages back in the same form.
 * Reading a message pulls header lines one byte at a time through the transport, takes the body
 * length from them, then loops until that many bytes have arrived. The buffered transport stands
 * between these small reads and standard input or a socket, so bytes read ahead of one message
 * stay in it for the next, and one stream must keep one transport. Writes bypass that buffer and
 * repeat until the stream has taken every byte.
 */
#include "lsp/Transport.h"

#include "platform/Sockets.h"
#include "platform/StandardStreams.h"

#include <algorithm>
#include <cstring>

namespace zolv::lsp {

Transport::~Transport() = default;

bool Transport::waitForInput(std::int64_t) { return true; }

bool BufferedTransport::waitForInput(std::int64_t timeoutMillis) {
  // Buffered bytes must count first: the stream itself may be silent while a whole message already
  // lies in buffer_. True promises only one read without waiting, not a complete message.
  return begin_ != end_ || waitForStream(timeoutMillis);
}

std::int64_t BufferedTransport::read(char *buffer, std::uint64_t size) {
  if (size == 0) return 0;
  if (begin_ == end_) {
    // A large read with nothing buffered goes straight to the caller's buffer.
    if (size >= bufferSize) return readStream(buffer, size);
    const std::int64_t count = readStream(buffer_, bufferSize);
    // The indexes are still equal here, so after an end or error the next call asks the stream
    // again.
    if (count <= 0) return count;
    begin_ = 0;
    end_ = static_cast<std::size_t>(count);
  }
  // Gives only what is buffered: with 10 bytes left and 100 asked for, it returns 10 and the
  // caller must ask again.
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, end_ - begin_));
  std::memcpy(buffer, buffer_ + begin_, take);
  begin_ += take;
  return static_cast<std::int64_t>(take);
}

std::int64_t StdioTransport::readStream(char *buffer, std::uint64_t size) {
  return platform::readStandardInput(buffer, static_cast<std::size_t>(size));
}

bool StdioTransport::waitForStream(std::int64_t timeoutMillis) { return platform::waitStandardInput(timeoutMillis); }

std::int64_t StdioTransport::write(const char *bytes, std::uint64_t size) {
  return platform::writeStandardOutput(bytes, static_cast<std::size_t>(size));
}

SocketTransport::~SocketTransport() {
  if (socket_ >= 0) platform::closeSocket(socket_);
}

// Socket calls take an int length: larger transfers take several calls.
constexpr std::uint64_t largestSocketTransfer = 2147483647;

std::int64_t SocketTransport::readStream(char *buffer, std::uint64_t size) {
  std::string error;
  return platform::receiveSocket(socket_, buffer, static_cast<std::size_t>(std::min(size, largestSocketTransfer)),
                                 error);
}

bool SocketTransport::waitForStream(std::int64_t timeoutMillis) {
  std::string error;
  // The socket's wait takes a positive time; a closed or failed socket is
  // ready for the read that reports it.
  return platform::waitSocketReadable(socket_, std::max<std::int64_t>(timeoutMillis, 1), error) !=
         platform::SocketWait::TimedOut;
}

std::int64_t SocketTransport::write(const char *bytes, std::uint64_t size) {
  std::string error;
  return platform::sendSocket(socket_, bytes, static_cast<std::size_t>(std::min(size, largestSocketTransfer)),
                              error);
}

HeaderLineRead readHeaderLine(Transport &transport, std::string &line, std::size_t &readBytes) {
  line.clear();
  for (;;) {
    char byte = 0;
    if (transport.read(&byte, 1) != 1) return HeaderLineRead::EndOfInput;
    ++readBytes;
    if (byte == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return HeaderLineRead::Line;
    }
    line.push_back(byte);
    // Checked after the append, so 8192 bytes pass and the next one fails. The rest of the line
    // stays unread, leaving the stream in the middle of a header.
    if (line.size() > maxHeaderLineBytes) return HeaderLineRead::TooLong;
  }
}

bool parseContentLength(std::string_view value, std::uint64_t &length) {
  std::size_t at = 0;
  while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
  if (at == value.size()) return false;
  std::uint64_t result = 0;
  for (; at < value.size(); ++at) {
    const char c = value[at];
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Anything above the largest body fails, so the sum never overflows.
    result = result * 10 + digit;
    // Testing after each digit keeps result at or below 33554432 before the next multiplication,
    // so 33554432 passes and 33554433 fails. A trailing blank fails the digit test above.
    if (result > maxMessageBodyBytes) return false;
  }
  // Set only on success; a failed parse leaves the caller's value as it was.
  length = result;
  return true;
}

namespace {

bool isContentLengthName(std::string_view name) {
  constexpr std::string_view wanted = "content-length";
  if (name.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Folds ASCII letters only, independent of locale, so "CONTENT-LENGTH" matches. A blank before
    // the colon makes the name 15 characters long and fails the size test.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != wanted[i]) return false;
  }
  return true;
}

} // namespace

FrameRead readFramedMessage(Transport &transport, std::string &body, std::string &fault) {
  std::string line;
  std::size_t readBytes = 0;
  // The first header line; nothing at all is the end of the input.
  switch (readHeaderLine(transport, line, readBytes)) {
  case HeaderLineRead::Line: break;
  case HeaderLineRead::TooLong: fault = framing_messages::headerTooLong; return FrameRead::Fault;
  case HeaderLineRead::EndOfInput:
    if (readBytes == 0 && line.empty()) return FrameRead::EndOfInput;
    fault = framing_messages::truncatedHeader;
    return FrameRead::Fault;
  }
  // The header block up to its empty line; input that ends inside it ends
  // the block.
  bool haveLength = false;
  std::uint64_t length = 0;
  // An empty first line skips this loop and ends as a missing length.
  while (!line.empty()) {
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && isContentLengthName(std::string_view(line).substr(0, colon))) {
      if (!parseContentLength(std::string_view(line).substr(colon + 1), length)) {
        fault = std::string(framing_messages::badContentLength) + line.substr(colon + 1);
        return FrameRead::Fault;
      }
      haveLength = true;
    }
    const HeaderLineRead next = readHeaderLine(transport, line, readBytes);
    if (next == HeaderLineRead::TooLong) {
      fault = framing_messages::headerTooLong;
      return FrameRead::Fault;
    }
    if (next == HeaderLineRead::EndOfInput) break;
  }
  // A message needs its length.
  if (!haveLength) {
    fault = framing_messages::missingContentLength;
    return FrameRead::Fault;
  }
  // The body, asking each time for all that is missing.
  body.resize(static_cast<std::size_t>(length));
  // A length of 0 needs no read and gives an empty message. After a truncated body, body keeps its
  // full size, so its contents count only when Message is returned.
  std::size_t filled = 0;
  while (filled < body.size()) {
    const std::int64_t count = transport.read(body.data() + filled, body.size() - filled);
    if (count <= 0) {
      fault = framing_messages::truncatedBody;
      return FrameRead::Fault;
    }
    filled += static_cast<std::size_t>(count);
  }
  return FrameRead::Message;
}

namespace {

bool writeAll(Transport &transport, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::int64_t count = transport.write(bytes.data(), bytes.size());
    if (count <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

} // namespace

bool writeFramedMessage(Transport &transport, std::string_view body) {
  // The length counts bytes, not characters: "é" in UTF-8 adds 2.
  const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  // The body is not tried once the header fails; false can leave part of a message already sent.
  return writeAll(transport, header) && writeAll(transport, body);
}

} // namespace zolv::lsp
