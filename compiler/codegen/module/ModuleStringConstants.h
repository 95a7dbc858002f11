// The definitions of a module's pooled string constants, written once at the
// end of the module: "@.str" + index + " = internal constant [L x i8] c\"...\00\"",
// and one word for each of its virtual call sites ("@.zolv_vsite" + index).
#pragma once

#include <iosfwd>

namespace zolv::compiler {

class StringConstantPool;

// One definition line per pool entry, in index order, straight to the stream,
// then the words of the module's virtual call sites.
void writeStringConstants(std::ostream &out, const StringConstantPool &pool);

} // namespace zolv::compiler
