// Helpers of the text tests: the pending error a native left (taken and
// cleared), runtime strings from byte texts, and python3 oracles.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/objects/RuntimeStrings.h"

namespace zolv::runtime::texttest {

// "Type: message" of the pending error, or "" when none; clears it.
inline std::string takeError() {
  if (Zolv_hasPendingError() == 0) return "";
  std::string text = std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  Zolv_clearLastErrorState();
  return text;
}

// A collected runtime string of the bytes.
inline char *rs(const std::string &bytes) { return newRuntimeString(bytes); }

inline std::string textOf(const char *text) { return text == nullptr ? "<null>" : std::string(text); }

// Runs a python3 program with the given standard input; its standard output.
inline std::string runPython(const std::string &program, const std::string &input) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string stem = "zolv_text_oracle_" + std::to_string(::getpid());
  const auto script = dir / (stem + ".py");
  const auto in = dir / (stem + ".in");
  const auto out = dir / (stem + ".out");
  std::ofstream(script) << program;
  std::ofstream(in, std::ios::binary) << input;
  const std::string command =
      std::string(ZOLV_TEST_PYTHON) + " " + script.string() + " < " + in.string() + " > " + out.string();
  EXPECT_EQ(std::system(command.c_str()), 0) << program;
  std::ifstream result(out, std::ios::binary);
  std::stringstream buffer;
  buffer << result.rdbuf();
  for (const auto &path : {script, in, out}) std::filesystem::remove(path);
  return buffer.str();
}

} // namespace zolv::runtime::texttest
