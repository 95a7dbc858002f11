// Every fixed message of the source services, against its text as the
// specification words it (typed here, not taken from the code).
#include "compiler/sources/SourceMessages.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zolv::compiler {
namespace {

TEST(SourceMessages, EveryMessageReadsAsSpecified) {
  struct Row {
    std::string_view code;
    std::string_view specified;
  };
  const Row rows[] = {
      {source_messages::kGeneratedSourcePathEmpty, "Generated source path is empty"},
      {source_messages::kCouldNotOpenTemporary, "Could not open temporary generated source: "},
      {source_messages::kCouldNotWriteTemporary, "Could not write temporary generated source: "},
      {source_messages::kCouldNotPublishPrefix, "Could not publish generated source '"},
      {source_messages::kIndexKeyEmpty, "Classpath index key cannot be empty"},
      {source_messages::kIndexBuilderEmpty, "Classpath index builder cannot be empty"},
      {source_messages::kResolutionIndexKeyEmpty, "Classpath resolution index key cannot be empty"},
      {source_messages::kResolutionEntryKeyEmpty, "Classpath resolution entry key cannot be empty"},
      {source_messages::kResolverEmpty, "Classpath resolver cannot be empty"},
  };
  for (const Row &row : rows) EXPECT_EQ(row.code, row.specified);
}

} // namespace
} // namespace zolv::compiler
