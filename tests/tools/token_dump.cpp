// zolv-token-dump: prints the tokens of a Zolv source, one per line
// (KIND "text" line column), for inspection and for golden token files.
//   zolv-token-dump FILE      reads FILE ("-" or no argument: standard input)
// Exit code 0, or 1 when a lexical error ended the dump or the file cannot be read.
#include "compiler/syntax/TokenDump.h"
#include "compiler/syntax/Tokenizer.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

int main(int argc, char **argv) {
  const std::string path = argc > 1 ? argv[1] : "-";
  if (argc > 2 || path == "-h" || path == "--help") {
    std::cerr << "usage: zolv-token-dump [FILE]\n";
    return argc > 2 ? 1 : 0;
  }

  std::string text;
  if (path == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "zolv-token-dump: cannot open '" << path << "'\n";
      return 1;
    }
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
  }

  zolv::compiler::Tokenizer tokenizer(std::make_shared<const std::string>(std::move(text)),
                                      path == "-" ? "<stdin>" : path);
  return zolv::compiler::writeTokenDump(tokenizer, std::cout) ? 0 : 1;
}
