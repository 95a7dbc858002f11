#include "compiler/syntax/Tokenizer.h"

namespace zolv::compiler {

Tokenizer::Tokenizer(std::string sourceName) : sourceName_(std::make_shared<const std::string>(std::move(sourceName))) {}

Tokenizer::~Tokenizer() = default;

} // namespace zolv::compiler
