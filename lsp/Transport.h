// The language server's byte streams and its message framing: one client
// over standard input and output, or over one accepted loopback connection;
// messages of "Content-Length: " headers, an empty line and a UTF-8 JSON body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zolv::lsp {

// The longest header line read (a carriage return before its line feed
// included) and the largest body accepted.
inline constexpr std::size_t maxHeaderLineBytes = 8192;
inline constexpr std::uint64_t maxMessageBodyBytes = 33554432;

// A blocking byte stream. Both calls may move fewer bytes than asked for;
// 0 or less means end of input or an error.
class Transport {
public:
  virtual ~Transport();
  virtual std::int64_t read(char *buffer, std::uint64_t size) = 0;
  virtual std::int64_t write(const char *bytes, std::uint64_t size) = 0;
  // Waits at most timeoutMillis (0: not at all) for input: true when the
  // next read would not wait (bytes, the end or a failure are there). A
  // stream that cannot tell answers true at once.
  virtual bool waitForInput(std::int64_t timeoutMillis);
};

// Reads are served from a buffer of the stream, so that header bytes taken
// one at a time cost no system call each.
class BufferedTransport : public Transport {
public:
  std::int64_t read(char *buffer, std::uint64_t size) final;
  bool waitForInput(std::int64_t timeoutMillis) final;

protected:
  // One read of the underlying stream.
  virtual std::int64_t readStream(char *buffer, std::uint64_t size) = 0;
  // waitForInput of the underlying stream.
  virtual bool waitForStream(std::int64_t timeoutMillis) = 0;

private:
  static constexpr std::size_t bufferSize = 65536;
  char buffer_[bufferSize];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Standard input and output, untouched by any line-ending translation.
class StdioTransport final : public BufferedTransport {
public:
  std::int64_t write(const char *bytes, std::uint64_t size) override;

protected:
  std::int64_t readStream(char *buffer, std::uint64_t size) override;
  bool waitForStream(std::int64_t timeoutMillis) override;
};

// One connected socket, closed with the transport.
class SocketTransport final : public BufferedTransport {
public:
  explicit SocketTransport(std::int64_t socket) : socket_(socket) {}
  ~SocketTransport() override;
  SocketTransport(const SocketTransport &) = delete;
  SocketTransport &operator=(const SocketTransport &) = delete;

  std::int64_t write(const char *bytes, std::uint64_t size) override;

protected:
  std::int64_t readStream(char *buffer, std::uint64_t size) override;
  bool waitForStream(std::int64_t timeoutMillis) override;

private:
  std::int64_t socket_ = -1;
};

enum class HeaderLineRead {
  Line,        // a line feed ended the line
  EndOfInput,  // the stream ended (or failed) first
  TooLong,     // the line grew past maxHeaderLineBytes
};

// One header line without its line ending (a carriage return right before
// the line feed is dropped; one anywhere else stays). readBytes counts the
// bytes taken from the stream.
HeaderLineRead readHeaderLine(Transport &transport, std::string &line, std::size_t &readBytes);

// The value of a Content-Length header (the text after its ':'): blanks and
// tabs, then only decimal digits to the end; false for anything else and for
// a length above maxMessageBodyBytes.
bool parseContentLength(std::string_view value, std::uint64_t &length);

enum class FrameRead {
  Message,     // body holds the next message
  EndOfInput,  // the stream ended before the first byte of a message
  Fault,       // a framing fault; fault says which
};

// Reads one message into body (reused from call to call). Headers other than
// Content-Length are passed over; the last valid Content-Length counts.
FrameRead readFramedMessage(Transport &transport, std::string &body, std::string &fault);

// Writes "Content-Length: N\r\n\r\n" and the body; true when every byte was taken.
bool writeFramedMessage(Transport &transport, std::string_view body);

// The fault texts of readFramedMessage.
namespace framing_messages {
inline constexpr std::string_view headerTooLong = "Language server message header line is longer than 8192 bytes";
inline constexpr std::string_view badContentLength = "Language server message has an invalid Content-Length header: ";
inline constexpr std::string_view missingContentLength = "Language server message has no Content-Length header";
inline constexpr std::string_view truncatedHeader = "Language server input ended inside a message header";
inline constexpr std::string_view truncatedBody = "Language server input ended inside a message body";
} // namespace framing_messages

} // namespace zolv::lsp
