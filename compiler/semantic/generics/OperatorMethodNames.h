// Operator method names: the identifier-safe form of a method name inside IR
// symbols. A class declares an operator as a method named "operator" followed
// by the operator's symbol ("operator+", "operator[]="); every stage that
// forms a method's IR symbol passes the name through operatorMethodName, so
// that a symbol defined by one unit is found by name from another. There is
// one implementation, the node classes' symbol names, below every stage that
// calls it.
#pragma once

#include "compiler/codegen/nodes/SymbolNames.h"
