// JSON text both ways: the reader (a strict recursive-descent parser) and
// the writer of runtime values.
#pragma once

#include <cstdint>
#include <string>

namespace zolv::runtime {

// Deepest value either direction handles: the top level is depth 0.
inline constexpr int kJsonDepthLimit = 512;

// The value of one JSON document; null with the error's message set when the
// text is not JSON (null text gives null and no error).
void *parseJsonDocument(const char *text, std::string &error);

// The JSON text of a value. False with the error type and message set when
// it cannot be written (or when a conversion it calls raised: type empty).
bool writeJsonValue(const void *value, bool spaced, std::int64_t indent, std::string &out, std::string &errorType,
                    std::string &error);

// Bytes as the inside of a JSON string: control bytes, '"' and '\' escaped,
// everything else (UTF-8 included) unchanged.
void appendJsonEscaped(std::string &out, const char *bytes, std::size_t size);

// The shortest text that reads back as the same double, ".0" appended when it
// would read as an integer. The value must be finite.
void appendJsonDouble(std::string &out, double value);

} // namespace zolv::runtime
