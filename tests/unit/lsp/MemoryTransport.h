// A transport over bytes in memory for the language server's tests: reads
// come from the given input in pieces of at most chunk bytes, writes collect.
// Once the input is read, the first quietWaits waits for more sleep the time
// asked and find nothing (the client is quiet); later ones find the end.
#pragma once

#include "lsp/Transport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace zolv::lsp::testing {

class MemoryTransport final : public Transport {
public:
  explicit MemoryTransport(std::string input, std::size_t chunk = 1 << 20) : input_(std::move(input)), chunk_(chunk) {}

  std::int64_t read(char *buffer, std::uint64_t size) override {
    const std::size_t take = std::min<std::size_t>({static_cast<std::size_t>(size), chunk_, input_.size() - at_});
    std::memcpy(buffer, input_.data() + at_, take);
    at_ += take;
    return static_cast<std::int64_t>(take);
  }
  std::int64_t write(const char *bytes, std::uint64_t size) override {
    output.append(bytes, static_cast<std::size_t>(size));
    return static_cast<std::int64_t>(size);
  }
  bool waitForInput(std::int64_t timeoutMillis) override {
    if (at_ < input_.size() || quietWaits == 0) return true;
    --quietWaits;
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMillis));
    return false;
  }

  std::string output;
  std::size_t quietWaits = 0;

private:
  std::string input_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

} // namespace zolv::lsp::testing
