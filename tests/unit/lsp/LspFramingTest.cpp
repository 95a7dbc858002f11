/*
 * Checks how messages are framed on the wire: parsing the length value, reading header lines and
 * whole messages, and writing frames and JSON-RPC responses. An in-memory transport supplies the
 * input in pieces of a chosen size and collects what is written in its output string. Reading is
 * driven as a loop that goes on while whole messages arrive, and the value that ends it tells a
 * clean end of input from a fault.
 */
#include "MemoryTransport.h"

#include "lsp/JsonRpc.h"
#include "lsp/Transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolv::lsp {
namespace {

using testing::MemoryTransport;

// Blanks and tabs may precede the digits, but nothing may follow them. The largest accepted length
// is 33554432, which is 32 * 1024 * 1024, and one more is refused. 18446744073709551616 is 2 to
// the 64th, one more than a uint64_t holds, so it must be refused and not wrap to 0.
TEST(LspFraming, ContentLengthValues) {
  struct Case {
    std::string value;
    bool accepted;
    std::uint64_t length;
  };
  const std::vector<Case> cases = {
      {" 2", true, 2},          {"2", true, 2},           {" \t 0", true, 0},      {"007", true, 7},
      {" 33554432", true, 33554432},                      {" 33554433", false, 0}, {" 18446744073709551616", false, 0},
      {" 2 ", false, 0},        {" +2", false, 0},        {" -2", false, 0},       {" 2x", false, 0},
      {"", false, 0},           {"  ", false, 0},         {" 2\r", false, 0},      {" 0x10", false, 0},
  };
  for (const Case &c : cases) {
    // No accepted case expects 99, so a parser that reports success without storing the length is
    // caught.
    std::uint64_t length = 99;
    EXPECT_EQ(parseContentLength(c.value, length), c.accepted) << "'" << c.value << "'";
    if (c.accepted) EXPECT_EQ(length, c.length) << "'" << c.value << "'";
  }
}

TEST(LspFraming, MessagesReadOneAfterAnother) {
  struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> bodies;  // the messages read, in order
    FrameRead last;                   // what ends the reading
  };
  // The input may end before the blank line that closes the header. With length 0 there is no body
  // left to wait for and one empty message is read; with length 4 the body is missing and the read
  // is a fault. When the length is given twice, the later one wins.
  const std::vector<Case> cases = {
      {"two messages", "Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]", {"{}", "[1]"}, FrameRead::EndOfInput},
      {"bare line feeds", "content-length: 2\n\n{}", {"{}"}, FrameRead::EndOfInput},
      {"the second length counts", "Content-Length: 9\r\nContent-Length: 2\r\n\r\nab", {"ab"}, FrameRead::EndOfInput},
      {"a zero length and the end", "Content-Length: 0\r\n", {""}, FrameRead::EndOfInput},
      {"a length and the end", "Content-Length: 4\r\n", {}, FrameRead::Fault},
      {"no length", "Content-Type: x\r\n\r\n{}", {}, FrameRead::Fault},
      {"a blank before the colon", "Content-Length : 2\r\n\r\n{}", {}, FrameRead::Fault},
      {"nothing", "", {}, FrameRead::EndOfInput},
      {"half a header", "Content", {}, FrameRead::Fault},
      {"a lone line feed", "\n", {}, FrameRead::Fault},
  };
  // With pieces of 1 and 7 bytes, line breaks and bodies are split across reads; with the largest,
  // several messages arrive at once and the surplus must be kept for the next read.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
    for (const Case &c : cases) {
      MemoryTransport transport(c.input, chunk);
      std::string body;
      std::string fault;
      std::vector<std::string> bodies;
      // Declared outside the loop because the value that ends the loop is checked after it.
      FrameRead read;
      while ((read = readFramedMessage(transport, body, fault)) == FrameRead::Message) bodies.push_back(body);
      EXPECT_EQ(bodies, c.bodies) << c.name << " in pieces of " << chunk;
      EXPECT_EQ(read, c.last) << c.name << " in pieces of " << chunk;
      // The same string is passed to every read of a case, so it must still be empty after good
      // messages and a clean end.
      EXPECT_EQ(fault.empty(), read != FrameRead::Fault) << c.name;
    }
  }
}

// The carriage return counts towards the limit although it is cut from the returned line: for 8192
// the input is 8191 letters, the return and the line feed.
TEST(LspFraming, HeaderLineLimit) {
  for (const std::size_t length : {std::size_t{8191}, std::size_t{8192}, std::size_t{8193}}) {
    // length bytes before the line feed, the carriage return included.
    MemoryTransport transport(std::string(length - 1, 'a') + "\r\n");
    std::string line;
    std::size_t readBytes = 0;
    const HeaderLineRead read = readHeaderLine(transport, line, readBytes);
    EXPECT_EQ(read, length <= maxHeaderLineBytes ? HeaderLineRead::Line : HeaderLineRead::TooLong) << length;
    if (read == HeaderLineRead::Line) EXPECT_EQ(line, std::string(length - 1, 'a'));
  }
}

TEST(LspFraming, WrittenFramesCarryOneHeader) {
  MemoryTransport transport("");
  ASSERT_TRUE(writeFramedMessage(transport, "{}"));
  EXPECT_EQ(transport.output, "Content-Length: 2\r\n\r\n{}");
  // 17 bytes of header text, 4 for the two line breaks and 2 of body.
  EXPECT_EQ(transport.output.size(), 23U);
  // The length counts bytes, not characters.
  transport.output.clear();
  // The letter takes two bytes and the quotes one each, which gives 4.
  ASSERT_TRUE(writeFramedMessage(transport, "\"\xc3\xbc\""));
  EXPECT_EQ(transport.output, "Content-Length: 4\r\n\r\n\"\xc3\xbc\"");
}

TEST(LspFraming, ResponsesAreCompactWithSortedMembers) {
  MemoryTransport transport("");
  // zeta is given first but must come out after alpha. Both responses go to one transport, so the
  // comparison also shows that nothing separates two frames.
  sendResultResponse(transport, llvm::json::Value("x"),
                     llvm::json::Object{{"zeta", 1}, {"alpha", llvm::json::Array{true, nullptr}}});
  sendErrorResponse(transport, nullptr, -32700, "Invalid JSON payload");
  EXPECT_EQ(transport.output,
            "Content-Length: 66\r\n\r\n{\"id\":\"x\",\"jsonrpc\":\"2.0\",\"result\":{\"alpha\":[true,null],\"zeta\":1}}"
            "Content-Length: 84\r\n\r\n{\"error\":{\"code\":-32700,\"message\":\"Invalid JSON payload\"},\"id\":null,"
            "\"jsonrpc\":\"2.0\"}");
  // Bytes that are no UTF-8 are repaired, not sent.
  EXPECT_EQ(serializeJson(jsonText("a\xff" "b")), "\"a\xef\xbf\xbd" "b\"");
}

} // namespace
} // namespace zolv::lsp
