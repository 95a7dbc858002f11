// A block of pseudo-random bytes for a test to send, kept in a file as well,
// and the python3 peer code that judges what arrived: it reads the expected
// count, compares the sha256 of the bytes it received with the file's (both
// digests by python's hashlib) and answers one line: "COUNT RECEIVED
// EXPECTED".
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <utility>

namespace zolv::runtime::testing {

class SentBytes {
public:
  SentBytes(std::size_t size, unsigned seed) : SentBytes(randomBytes(size, seed)) {}
  explicit SentBytes(std::string bytes) : bytes_(std::move(bytes)) {
    char pattern[] = "/tmp/zolv-sent-bytes-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd >= 0) ::close(fd);
    path_ = pattern;
    std::ofstream(path_, std::ios::binary) << bytes_;
  }
  ~SentBytes() { std::remove(path_.c_str()); }
  SentBytes(const SentBytes &) = delete;
  SentBytes &operator=(const SentBytes &) = delete;

  const std::string &bytes() const { return bytes_; }

  // Python statements, each line after the first indented by `indent`: wait
  // `lateSeconds`, then read with `receive` (an expression such as
  // "c.recv(65536)") in small steps until the count arrived or the stream
  // ended, and answer with `answer` (a function of one bytes argument).
  std::string judge(const std::string &receive, const std::string &answer, const std::string &indent,
                    double lateSeconds = 0, double pause = 0) const {
    const std::string n = "\n" + indent;
    return "import hashlib, time" + n + "expected = hashlib.sha256(open('" + path_ + "', 'rb').read()).hexdigest()" +
           n + "time.sleep(" + std::to_string(lateSeconds) + ")" + n + "got, h = 0, hashlib.sha256()" + n +
           "while got < " + std::to_string(bytes_.size()) + ":" + n + "    b = " + receive + n +
           "    if not b: break" + n + "    h.update(b)" + n + "    got += len(b)" + n + "    time.sleep(" +
           std::to_string(pause) + ")" + n + answer + "(('%d %s %s\\n' % (got, h.hexdigest(), expected)).encode())";
  }

  // The verdict a peer sends when everything arrived whole.
  bool whole(const std::string &line) const {
    const std::size_t first = line.find(' '), second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    std::string expected = line.substr(second + 1);
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
    return line.substr(0, first) == std::to_string(bytes_.size()) &&
           line.substr(first + 1, second - first - 1) == expected && expected.size() == 64;
  }

  static std::string randomBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < size; i += 4) {
      const std::uint32_t word = random();
      for (std::size_t k = 0; k < 4 && i + k < size; ++k) bytes[i + k] = static_cast<char>(word >> (8 * k));
    }
    return bytes;
  }

private:
  std::string bytes_;
  std::string path_;
};

} // namespace zolv::runtime::testing
