// Fixed message texts of the source layer, shared by the code and its tests.
#pragma once

#include <string_view>

namespace zolv::compiler::source_messages {

// Publication of generated sources.
inline constexpr std::string_view kGeneratedSourcePathEmpty = "Generated source path is empty";
inline constexpr std::string_view kCouldNotOpenTemporary = "Could not open temporary generated source: ";
inline constexpr std::string_view kCouldNotWriteTemporary = "Could not write temporary generated source: ";
inline constexpr std::string_view kCouldNotPublishPrefix = "Could not publish generated source '";

// Class-path index argument checks.
inline constexpr std::string_view kIndexKeyEmpty = "Classpath index key cannot be empty";
inline constexpr std::string_view kIndexBuilderEmpty = "Classpath index builder cannot be empty";
inline constexpr std::string_view kResolutionIndexKeyEmpty = "Classpath resolution index key cannot be empty";
inline constexpr std::string_view kResolutionEntryKeyEmpty = "Classpath resolution entry key cannot be empty";
inline constexpr std::string_view kResolverEmpty = "Classpath resolver cannot be empty";

} // namespace zolv::compiler::source_messages
