// Eight threads store objects, bind tool names and run tools at once: every
// handle is issued once, every thread's tools answer for their own object.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/reflection/ReflectionNatives.h"
#include "runtime/core/services/LibraryServices.h"
#include "runtime/lib/llm/LlmNatives.h"
#include "tests/unit/runtime/lib/CollectionsTestSupport.h"
#include "tests/unit/runtime/core/RuntimeTestSupport.h"

namespace zolv::runtime::testing {
namespace {

// The answer is read from the receiver's own field, so a call that landed on another thread's
// object would answer that thread's name and fail the comparison in the loop.
void *whoAmI(void *self, void *) { return Zolv_getField_ptr(self, "owner"); }

TEST(LlmConcurrency, EightThreadsStoreBindAndInvoke) {
  NoCollectionsWhileThreadsRun noCollections;
  const std::string type = uniqueName("LlmThreadTool");
  Reflection_registerType(type.c_str(), type.c_str(), 0, nullptr);
  Reflection_registerMethod(type.c_str(), "whoAmI", "String", 0);
  Reflection_registerMethodArity(type.c_str(), "whoAmI", 0, 0);
  Reflection_registerMethodInvokeAddress(type.c_str(), "whoAmI", reinterpret_cast<void *>(whoAmI));
  constexpr int kThreads = 8, kRounds = 200;
  // Both vectors get their full size before a thread starts, and thread i touches index i alone,
  // so no lock is needed and no element moves while the threads run.
  std::vector<std::vector<std::int64_t>> handles(kThreads);
  std::vector<int> answered(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      CollectorThreadScope registered;
      const std::string owner = "thread " + std::to_string(i);
      // One name per thread, bound again in each round: the invocation must run the handle of this
      // round or an earlier one of the same thread.
      const std::string tool = uniqueName("tool" + std::to_string(i));
      for (int round = 0; round < kRounds; ++round) {
        void *object = Zolv_allocObject(type.c_str());
        Zolv_setField_ptr(object, "owner", text(owner.c_str()));
        const std::int64_t handle = zolv_llm_ToolRegistry__storeHandle(object);
        handles[i].push_back(handle);
        zolv_llm_ToolRegistry_registerBinding(nullptr, tool.c_str(), handle, "whoAmI");
        void *answer = zolv_llm_ToolRegistry_invokeRegistered(nullptr, tool.c_str(), nullptr);
        // The std::string comparison looks at the text, not the address; a null answer counts as a
        // miss.
        if (answer != nullptr && owner == static_cast<const char *>(answer)) ++answered[i];
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  std::set<std::int64_t> distinct;
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(answered[i], kRounds) << i;
    // Equal neighbours would still pass as sorted; the set of 8 * 200 = 1600 handles below is what
    // catches a handle issued twice.
    EXPECT_TRUE(std::is_sorted(handles[i].begin(), handles[i].end()));
    distinct.insert(handles[i].begin(), handles[i].end());
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kRounds));
  EXPECT_EQ(distinct.count(0), 0u);
}

} // namespace
} // namespace zolv::runtime::testing
