// Scanner throughput over a large generated source of realistic Zolv code
// (classes, fields, methods, expressions, comments, strings). Reports tokens
// and bytes per second, and the heap allocations per token.
#include "compiler/syntax/Tokenizer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

// Allocations made by the benchmark's thread (the scan runs on one thread).
thread_local std::size_t allocationCount = 0;

} // namespace

// Counts every allocation of the process, so that the scanner's share can be
// measured. The replacements pair malloc with free, which GCC cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// The counter belongs to the calling thread, so BM_ScanLargeSource can take the difference around
// a scan without seeing other threads. The default array form of new forwards here and is counted
// as well. A size of 0 becomes 1 because malloc(0) may return null, which would be taken for
// exhausted memory.
void *operator new(std::size_t size) {
  ++allocationCount;
  if (void *memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Freeing does not lower the counter: it tells how many allocations were made, not how many are
// still live.
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }

namespace {

using zolv::compiler::Tokenizer;
using zolv::compiler::TokenPtr;

// One class of about 60 lines; the index varies names and numbers.
void appendClass(std::string &out, int index) {
  // The number goes into names, literals, comments, strings and the pattern, so the text differs
  // from class to class while its structure stays the same.
  const std::string n = std::to_string(index);
  out += "# Account " + n + ": balances, transfers and a little reporting.\n";
  out += "@Entity\n";
  out += "public class Account" + n + " extends BaseAccount implements Comparable<Account" + n + ">:\n";
  out += "    private balance as Float = 0.0\n";
  out += "    private history as List<Transfer> = []\n";
  out += "    static count as Int = " + n + "\n";
  out += "    const LIMIT as Int = 1_000_000\n\n";
  out += "    def Account" + n + "(owner as String, opening as Float = 10.5):\n";
  out += "        super(owner)\n";
  out += "        this.balance = opening\n";
  out += "        Account" + n + ".count += 1\n\n";
  // This comment spans two lines, unlike the # comments that end with theirs.
  out += "    /* Moves an amount to another account and records it;\n";
  out += "       fails when the balance would go below zero. */\n";
  out += "    def transfer(target as Account" + n + ", amount as Float) as Bool throws ValueException:\n";
  out += "        if amount <= 0.0 or amount > this.balance:\n";
  // The formatted string holds expressions in braces, one with a format suffix and one with a
  // member access.
  out += "            throw ValueException(f\"cannot move {amount:.2f} from {this.owner}\")\n";
  out += "        elif target == this:\n";
  out += "            return false\n";
  out += "        this.balance -= amount\n";
  out += "        target.balance += amount\n";
  out += "        history.add(Transfer(this, target, amount, \"transfer #" + n + "\"))\n";
  out += "        return true\n\n";
  out += "    def interest(rate as Float, years as Int) as Float:\n";
  out += "        total = this.balance\n";
  out += "        for year = 1 to years step 1:\n";
  out += "            total = total * (1.0 + rate / 100.0) ** 1 - 0.25  # fee\n";
  out += "            if year % 4 == 0 and not total < 1e-3:\n";
  // Here // stands inside an expression and is followed by more code, so it must not be taken for
  // the start of a comment.
  out += "                total += (year // 4) * 2.5e1\n";
  out += "        return total\n\n";
  out += "    def summary() as String:\n";
  out += "        names = [t.target.owner for t in history if t.amount > " + n + ".5]\n";
  out += "        counts = {name: names.count(name) for name in names}\n";
  out += "        match counts.size():\n";
  out += "            case 0:\n";
  out += "                return \"no transfers\"\n";
  out += "            default:\n";
  // The \n after the colon is a real line break inside the triple-quoted string, so the literal
  // runs on into the next source line, which starts without indentation.
  out += "                return \"\"\"transfers:\n" + n + " accounts\"\"\" + counts.toString()\n\n";
  out += "    def matches(pattern as String) as Bool:\n";
  // The slash after =~ opens a pattern with a trailing flag, while the slash in interest divides;
  // the line also holds a single-quoted string.
  out += "        return this.owner =~ /^[A-Z][a-z]+_" + n + "$/i or owner.startsWith('A')\n\n";
  out += "    override def compareTo(other as Account" + n + ") as Int:\n";
  out += "        delta = this.balance - other.balance\n";
  out += "        return -1 if delta < 0 else (1 if delta > 0 else 0)\n\n";
}

// The source is built on the first call and shared from then on, so repeated runs of the benchmark
// scan the same text.
const std::shared_ptr<const std::string> &benchmarkSource() {
  static const std::shared_ptr<const std::string> source = [] {
    std::string text = "package bank.accounts\n\nimport zolv.collections.List\nimport zolv.text.Format\n\n";
    // Classes are added whole until the text reaches 8 MiB, 8,388,608 bytes, so it ends at a class
    // boundary slightly past that.
    for (int i = 0; text.size() < 8u * 1024u * 1024u; ++i) appendClass(text, i);
    return std::make_shared<const std::string>(std::move(text));
  }();
  return source;
}

// Scans the whole source; returns the number of tokens.
std::size_t scanAll(const std::shared_ptr<const std::string> &source) {
  // A tokenizer is used up by one pass, so each scan makes its own; its construction is part of
  // the time and of the allocation count.
  Tokenizer tokenizer(source, "/bench/Accounts.zv");
  std::size_t tokens = 0;
  // A null token ends the scan. Each token is let go before the next is asked for, so releasing it
  // is timed too.
  while (TokenPtr token = tokenizer.nextToken()) {
    // Marks the token as used, so the compiler cannot drop the work that made it.
    benchmark::DoNotOptimize(token.get());
    ++tokens;
  }
  return tokens;
}

void BM_ScanLargeSource(benchmark::State &state) {
  // Fetched ahead of the loop, so generating the text is neither timed nor counted.
  const auto &source = benchmarkSource();
  std::size_t tokens = 0;
  std::size_t allocations = 0;
  for (auto _ : state) {
    // The difference covers the scan alone and leaves out what the benchmark library allocates
    // between passes.
    const std::size_t before = allocationCount;
    // The token count is replaced on each pass, since the same text gives the same number, while
    // the allocations add up over all passes.
    tokens = scanAll(source);
    allocations += allocationCount - before;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(tokens) * state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(source->size()) * state.iterations());
  state.counters["tokens"] = static_cast<double>(tokens);
  // The allocations are a sum over all passes, so they are divided by passes and tokens: 30
  // million over 10 passes of 2 million tokens give 1.5.
  state.counters["allocs_per_token"] = static_cast<double>(allocations) / (iterations * static_cast<double>(tokens));
}
BENCHMARK(BM_ScanLargeSource)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
