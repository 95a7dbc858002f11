// A transport over bytes in memory for the language server's tests: reads
// come from the given input in pieces of at most chunk bytes, writes collect.
#pragma once

#include "lsp/Transport.h"

#include <algorithm>
#include <cstring>
#include <string>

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

  std::string output;

private:
  std::string input_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

} // namespace zolv::lsp::testing
