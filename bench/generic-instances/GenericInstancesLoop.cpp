// Instances of the library's generic classes over many argument lists: the
// first pass generates their sources (cold when the cache directory is new),
// a second pass in a new Context finds every file current, and repeated
// requests in one Context are memo hits. Prints instances per second for
// each. Run it twice with the same CACHE_DIR to see a warm process.
// Usage: generic_instances_loop [CACHE_DIR] [MEMO_ROUNDS] [LIBRARY_HOME]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "compiler/context/Context.h"
#include "compiler/sources/ClassLoader.h"
#include "driver/Runtime.h"

namespace {

namespace fs = std::filesystem;
using zolv::compiler::ClassLoader;
using zolv::compiler::Context;

// Applications of the library's collections over built-in arguments and over each other.
std::vector<std::string> applications() {
  const std::vector<std::string> elements = {"Int", "Long", "String", "Double", "Boolean", "Byte", "Char", "Float",
                                             "Short", "UInt", "ULong", "Object"};
  std::vector<std::string> texts;
  for (const std::string &element : elements) {
    texts.push_back("zolv.collections.ArrayList<" + element + ">");
    texts.push_back("zolv.collections.HashSet<" + element + ">");
    texts.push_back(element + "[]");
    for (const std::string &value : elements) texts.push_back("zolv.collections.HashMap<" + element + ", " + value + ">");
    texts.push_back("zolv.collections.ArrayList<zolv.collections.ArrayList<" + element + ">>");
  }
  return texts;
}

std::shared_ptr<Context> requester() {
  auto root = std::make_shared<Context>(nullptr);
  auto file = std::make_shared<Context>(root);
  file->setPackageName("bench");
  file->addImportedPackage("zolv.collections");
  return file;
}

double run(const std::vector<std::string> &texts, const std::shared_ptr<Context> &context, std::size_t &made) {
  const auto begin = std::chrono::steady_clock::now();
  made = 0;
  for (const std::string &text : texts) {
    try {
      made += ClassLoader::instantiateTypeName(text, context, nullptr).find("__T_") != std::string::npos ? 1 : 0;
    } catch (const std::exception &error) {
      std::fprintf(stderr, "%s: %s\n", text.c_str(), error.what());
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

} // namespace

int main(int argc, char **argv) {
  const fs::path cache = argc > 1 ? fs::path(argv[1])
                                  : fs::temp_directory_path() / ("zolv-generic-instances-" + std::to_string(::getpid()));
  const long memoRounds = argc > 2 ? std::atol(argv[2]) : 200;
  const fs::path home = argc > 3 ? fs::path(argv[3]) : fs::path(ZOLV_BENCH_LIBRARY_HOME);
  const bool fresh = !fs::exists(cache);
  ::setenv("ZOLV_HOME", home.c_str(), 1);
  ::setenv("ZOLV_CACHE_HOME", cache.c_str(), 1);
  const char *runtimeArgs[] = {"zolvw"};
  zolv::compiler::Runtime::getInstance().initialize(1, runtimeArgs, nullptr);
  const std::vector<std::string> texts = applications();

  std::size_t made = 0;
  const double first = run(texts, requester(), made);
  std::printf("%s pass: %zu instances in %.3f s (%.0f/s)\n", fresh ? "cold" : "warm-process", made, first,
              static_cast<double>(made) / first);
  const double again = run(texts, requester(), made);
  std::printf("new context, files current: %zu instances in %.3f s (%.0f/s)\n", made, again,
              static_cast<double>(made) / again);
  const auto context = requester();
  run(texts, context, made);
  const auto begin = std::chrono::steady_clock::now();
  std::size_t hits = 0;
  for (long round = 0; round < memoRounds; ++round) {
    for (const std::string &text : texts) hits += ClassLoader::instantiateTypeName(text, context, nullptr).size() > 0;
  }
  const double memo = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("memo hits: %zu in %.3f s (%.0f/s)\n", hits, memo, static_cast<double>(hits) / memo);
  if (argc <= 1) fs::remove_all(cache);
  return made == texts.size() ? 0 : 1;
}
