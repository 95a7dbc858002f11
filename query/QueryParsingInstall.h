// Installs the query front end as the parser's query parsing
// (compiler/syntax/QueryParsing.h). zolvw's main calls it at start-up;
// programs that run the real stages without that main link
// zolv_query_installed (which zolv_semantic_installed brings along), which
// installs it while the program starts.
#pragma once

namespace zolv::compiler {

void installQueryParsing();

} // namespace zolv::compiler
