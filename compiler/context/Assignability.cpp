// Context::isAssignable: may a value of the source type be stored where the
// target type is expected. A fixed rule sequence over a fast path, function
// types, canonical texts, three cache levels and the class hierarchy.
#include "compiler/context/Assignability.h"

#include "compiler/context/ClassLoaderCalls.h"
#include "compiler/context/CollectionClasses.h"
#include "compiler/context/Context.h"
#include "compiler/context/ProcessWideCaches.h"
#include "compiler/context/TypeEquivalence.h"
#include "compiler/context/TypeRelationSupport.h"

#include <array>

namespace zolv::compiler {

namespace {

// Membership here decides which names isAssignable and builtinAssignability hand to
// isNumericWidening. The signed and unsigned integer lists below split the same names for the
// abstract integer families, so a new numeric type has to be entered consistently in all of them.
constexpr std::array<std::string_view, 10> NumericNames = {"Double", "Float", "ULong", "Long", "UInt",
                                                           "Int",    "UShort", "Short", "Byte", "SByte"};
constexpr std::array<std::string_view, 4> SignedIntegerNames = {"Long", "Int", "Short", "SByte"};
constexpr std::array<std::string_view, 4> UnsignedIntegerNames = {"ULong", "UInt", "UShort", "Byte"};
// A source outside this list, Object aside, is left undecided by builtinAssignability. A source
// inside it is settled there, so adding a name also takes that type away from the class hierarchy
// walk.
constexpr std::array<std::string_view, 16> FastPathNames = {"Void",  "Boolean", "Byte",  "SByte",    "Short", "UShort",
                                                            "Int",   "UInt",    "Long",  "ULong",    "Float", "Double",
                                                            "CodeUnit", "Char", "String", "Type"};
// These names stay bare in canonical texts: preSimplified cuts them down to the simple name and
// canonicalSpelling returns them before any package lookup. Both steps must agree, or one type
// would get two cache keys.
constexpr std::array<std::string_view, 15> CanonicalKeptNames = {
    "Void", "Double", "Float", "Boolean", "String", "CodeUnit", "Char", "Int",
    "UInt", "Long",   "ULong", "Short",   "UShort", "Byte",     "SByte"};
constexpr std::array<std::string_view, 4> ExtraPreSimplifiedNames = {"Object", "Type", "Exception", "TypeError"};
// acceptsNull refuses null for these by simple name alone, without loading a class. String is
// absent, so it goes on to the interface check.
constexpr std::array<std::string_view, 15> ValueTypeNames = {"Void",  "Boolean", "Byte",   "SByte",    "Short",
                                                             "UShort", "Int",    "UInt",   "Long",     "ULong",
                                                             "Float", "Double",  "CodeUnit", "Char", "ValueType"};

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N> &names, std::string_view name) {
  for (std::string_view entry : names)
    if (entry == name) return true;
  return false;
}

bool isNumericName(std::string_view name) { return isOneOf(NumericNames, name); }
bool isSignedIntegerName(std::string_view name) { return isOneOf(SignedIntegerNames, name); }
bool isUnsignedIntegerName(std::string_view name) { return isOneOf(UnsignedIntegerNames, name); }

// The marks are searched anywhere in the text, not just at its end, so "Int[]", "Box<Int>" and a
// generated name containing "__T_" all count as decorated.
bool isDecorated(std::string_view text) {
  return text.find("[]") != std::string_view::npos || text.find('<') != std::string_view::npos ||
         text.find("__T_") != std::string_view::npos;
}

bool endsWithArray(std::string_view text) { return text.size() >= 2 && text.substr(text.size() - 2) == "[]"; }

// A generic type parameter of this scope or an enclosing one.
bool isScopeGenericParameter(const Context &context, std::string_view name) {
  return context.isGenericTypeParameter(name);
}

// Stage 1: built-in names reduced to their simple names. Object only from
// its own spellings: a class named Object of another package stays qualified.
std::string preSimplified(std::string_view type) {
  // Array texts leave unchanged, because assignabilityCanonicalText still has to count and strip
  // their suffixes.
  std::string text = trimSpacesAndTabs(type);
  if (endsWithArray(text)) return text;
  const std::string_view simple = simpleTypeNameView(text);
  if (isOneOf(CanonicalKeptNames, simple) || (isOneOf(ExtraPreSimplifiedNames, simple) && simple != "Object"))
    return std::string(simple);
  // The text is compared whole, so "zolv.Object" becomes "Object" while "app.Object" falls through
  // and keeps its package.
  if (simple == "Object" && isUniversalObjectName(text)) return "Object";
  return text;
}

bool isArrayKind(std::string_view name) { return builtinCollectionClassKind(name) == CollectionKind::Array; }

// Stage 2 for a text without "[]": the array-kind collection classes
// (Array, ArraySync, their generated instances) spelled as Array<element>.
std::string arrayClassAsArray(const std::string &text) {
  // Gives the array-kind classes the spelling that "[]" types also receive, so "ArraySync<Int>"
  // and "Int[]" can end up as the same canonical text. A class written without arguments counts as
  // an array of Object, and only the first argument is kept.
  if (text.empty()) return text;
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(text, base, arguments)) {
    if (!isArrayKind(base)) return text;
    return "zolv.collections.Array<" + (arguments.empty() ? std::string("Object") : arguments.front()) + ">";
  }
  // A generated name carries its arguments in the registry, not in its text, so base and arguments
  // are looked up there. Instances of other templates return unchanged.
  if (text.find("__T_") != std::string::npos) {
    std::string registered;
    if (classloadercalls::instanceBaseName(text, registered) && isArrayKind(registered)) {
      classloadercalls::instanceArguments(text, arguments);
      return "zolv.collections.Array<" + (arguments.empty() ? std::string("Object") : arguments.front()) + ">";
    }
    return text;
  }
  return isArrayKind(text) ? std::string("zolv.collections.Array<Object>") : text;
}

// Stage 3: canonical spelling, recursively.
std::string canonicalSpelling(const Context &context, std::string_view type) {
  // Recursion peels one layer at a time: a trailing "[]" first, then the base and each argument.
  // Each level trims its own piece and arguments are rejoined with ", ", so spacing in the written
  // text cannot make equal types differ.
  const std::string text(trimSpacesAndTabs(type));
  if (text.empty()) return text;
  if (endsWithArray(text)) return canonicalSpelling(context, std::string_view(text).substr(0, text.size() - 2)) + "[]";
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(text, base, arguments)) {
    std::string out = canonicalSpelling(context, base);
    out += '<';
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (i != 0) out += ", ";
      out += canonicalSpelling(context, arguments[i]);
    }
    out += '>';
    return out;
  }
  // Must come before qualification, since the built-in names are compared elsewhere in their bare
  // form, for instance by isNumericName on the canonical texts in isAssignable.
  if (isOneOf(CanonicalKeptNames, text)) return text;
  std::string qualified = context.qualifyTypeName(text);
  if (qualified.empty()) qualified = text;
  // Second attempt for a name that qualification left without a package. If no package is found
  // either, the bare name is itself the canonical text.
  if (qualified.find('.') == std::string::npos) {
    const std::string package = context.packageOfType(qualified);
    if (!package.empty()) qualified = package + "." + qualified;
  }
  return qualified;
}

// The lists hold the same arguments, position by position.
bool sameArgumentLists(const Context &context, const std::vector<std::string> &a, const std::vector<std::string> &b) {
  // A difference in count settles it, and it also keeps the loop below from indexing past the end
  // of b.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameTypeArgument(context, a[i], b[i])) return false;
  return true;
}

} // namespace

// Exact comparison without trimming, so callers holding raw text trim it first.
bool isUniversalObjectName(std::string_view text) { return text == "Object" || text == "zolv.Object"; }

// Two types are treated as equal when these texts are equal, and the texts form the keys of the
// assignability caches. Any change to the spelling therefore changes both equality and which
// questions share an answer.
std::string assignabilityCanonicalText(const Context &context, std::string_view type) {
  // Pre-simplification.
  std::string text = preSimplified(type);
  // Array spelling.
  const int arrayDepth = stripArraySuffixes(text);
  // The suffixes are removed from text and counted, the element is replaced by its generated
  // instance if there is one, and one Array wrapper is added per suffix. "Int[][]" has depth 2 and
  // becomes an Array of an Array of Int, with the outermost wrapper added last.
  if (arrayDepth > 0) {
    const std::string instance = classloadercalls::instantiate(&context, text);
    if (!instance.empty()) text = instance;
    for (int i = 0; i < arrayDepth; ++i) text = "zolv.collections.Array<" + text + ">";
  } else {
    text = arrayClassAsArray(text);
  }
  // Canonical spelling.
  return canonicalSpelling(context, text);
}

// Type arguments are invariant: the canonical texts must match, and widening plays no part. A Long
// variable takes an Int, yet Int and Long are different arguments.
bool sameTypeArgument(const Context &context, std::string_view a, std::string_view b) {
  return assignabilityCanonicalText(context, a) == assignabilityCanonicalText(context, b);
}

// Integer targets must contain the whole source range, so an unsigned target refuses every signed
// source, whose minimum lies below zero. For floating types bits is the mantissa width, 53 for
// Double and 24 for Float: Float takes an integer of at most 24 bits, while Double takes any
// integer, even one wider than its mantissa.
bool Context::isNumericWidening(std::string_view target, std::string_view source) {
  // 1-2.
  if (target.empty() || source.empty()) return false;
  // Runs before the numeric check, so equal simple names answer true whatever they are. The calls
  // in isAssignable and builtinAssignability pass numeric names only.
  if (simpleTypeNameView(target) == simpleTypeNameView(source)) return true;
  // Both numeric.
  const NumericTypeInfo t = numericTypeInfo(target);
  const NumericTypeInfo s = numericTypeInfo(source);
  if (!t.isNumeric || !s.isNumeric) return false;
  // Integers: range containment.
  if (t.isInteger && s.isInteger) return t.minimum <= s.minimum && t.maximum >= s.maximum;
  // Floating from floating.
  if (t.isFloat && s.isFloat) return t.bits == 53 && s.bits == 24;
  // Floating from integer: Double always, Float when the mantissa holds it.
  if (t.isFloat) return t.bits == 53 || t.bits >= s.bits;
  // Integer from floating.
  return false;
}

// The return value says whether the question was settled; answer may be used only when it is true.
// False means undecided, and isAssignable then continues with its slower rules.
bool Context::builtinAssignability(std::string_view target, std::string_view source, bool &answer) {
  const std::string_view sT = simpleTypeNameView(target);
  const std::string_view sS = simpleTypeNameView(source);
  // A decorated source.
  if (isDecorated(source)) return false;
  // Object is assignable only to Object; only zolv's Object counts.
  if (sS == "Object") {
    // An Object from another package, such as "app.Object", is an ordinary class and stays
    // undecided here.
    if (!isUniversalObjectName(trimSpacesAndTabs(source))) return false;
    answer = !isDecorated(target) && isUniversalObjectName(trimSpacesAndTabs(target));
    return true;
  }
  // Not a built-in source.
  if (!isOneOf(FastPathNames, sS)) return false;
  // A decorated target.
  answer = false;
  // A built-in source never fits an array, a generic application or a generated instance: Int into
  // "Int[]" is settled as no.
  if (isDecorated(target)) return true;
  // By the target's simple name, top to bottom.
  if (sT == "Object") {
    // Each built-in source in the list, Void included, fits zolv's Object. A target called Object
    // in another package shares the simple name and is refused here.
    answer = isUniversalObjectName(trimSpacesAndTabs(target));
  } else if (sT == "AbstractNumber") {
    answer = numericTypeInfo(sS).isNumeric;
  } else if (sT == "AbstractFloat") {
    answer = sS == "Float" || sS == "Double";
  } else if (sT == "AbstractInt") {
    answer = numericTypeInfo(sS).isInteger;
  } else if (sT == "AbstractSignedInt") {
    answer = isSignedIntegerName(sS);
  } else if (sT == "AbstractUnsignedInt") {
    answer = isUnsignedIntegerName(sS);
  } else if (sT == "ValueType") {
    // Runs before the plain name comparison, because ValueType is not in the fast path list and
    // would otherwise be refused. String, Type and Void are the listed names that do not count as
    // value types.
    answer = sS != "String" && sS != "Type" && sS != "Void";
  } else if (sT == "Char" && sS == "CodeUnit") {
    // One direction only. Char into CodeUnit reaches the last branch, where the names differ and
    // the answer is no.
    answer = true;
  } else if (!isOneOf(FastPathNames, sT)) {
    // Settled as no without consulting the hierarchy, so a built-in source never reaches the
    // interface checks of isAssignable for some other class as target.
    answer = false;
  } else if (isNumericName(sT) && isNumericName(sS)) {
    answer = isNumericWidening(sT, sS);
  } else {
    // The remaining built-ins, such as Boolean, String and Type, accept only themselves.
    answer = sT == sS;
  }
  return true;
}

// Tells whether an answer about this type may be kept in the root's cache, beyond the asking file.
// Composite types qualify only if each part does: with T a generic parameter in scope, "Map<Int,
// T>" is refused, because T means something else in another scope.
bool Context::isRootCacheableType(const Context *context, std::string_view type) {
  const std::string text = trimSpacesAndTabs(type);
  // 1-2.
  if (context == nullptr || text.empty() || text == "this") return false;
  if (text == "null" || isBuiltinPlainTypeName(text)) return true;
  // Arrays.
  if (endsWithArray(text))
    return isRootCacheableType(context, "zolv.collections.Array") &&
           isRootCacheableType(context, std::string_view(text).substr(0, text.size() - 2));
  // Generic applications.
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(text, base, arguments)) {
    if (!isRootCacheableType(context, base)) return false;
    for (const std::string &argument : arguments)
      if (!isRootCacheableType(context, argument)) return false;
    return true;
  }
  // A generic parameter in scope.
  if (isScopeGenericParameter(*context, text)) return false;
  // A registered generated instance.
  std::vector<std::string> registered;
  // A generated name shows nothing of its arguments, so the registered ones are checked as well;
  // an instance may have been built over a type that does not qualify.
  if (classloadercalls::instanceArguments(text, registered)) {
    if (!context->isDeclaredClass(text)) return false;
    for (const std::string &argument : registered)
      if (!isRootCacheableType(context, argument)) return false;
    return true;
  }
  // A class whose declaration the context holds.
  return context->isDeclaredClass(text);
}

// Stricter than the root test: the type must also come from the standard library, through all its
// arguments. The first check also covers a null context, so the code below may use the pointer.
bool Context::isProcessCacheableType(const Context *context, std::string_view type) {
  if (!isRootCacheableType(context, type)) return false;
  const std::string text = trimSpacesAndTabs(type);
  if (text == "null" || isBuiltinPlainTypeName(text)) return true;
  if (endsWithArray(text))
    return isProcessCacheableType(context, "zolv.collections.Array") &&
           isProcessCacheableType(context, std::string_view(text).substr(0, text.size() - 2));
  std::string base;
  std::vector<std::string> arguments;
  if (splitBaseAndGenericArguments(text, base, arguments)) {
    if (!isProcessCacheableType(context, base)) return false;
    for (const std::string &argument : arguments)
      if (!isProcessCacheableType(context, argument)) return false;
    return true;
  }
  std::vector<std::string> registered;
  if (classloadercalls::instanceArguments(text, registered))
    for (const std::string &argument : registered)
      if (!isProcessCacheableType(context, argument)) return false;
  // The defining source must belong to the standard library (package zolv).
  const std::string source = classloadercalls::sourceFile(context, text);
  // Without a known source file the origin cannot be established, so the type stays out of the
  // process cache.
  if (source.empty()) return false;
  const std::string package = classloadercalls::packageOfSource(source);
  // The dot in the prefix matters: "zolv.collections" passes, while a package such as "zolvtools"
  // does not.
  return package == "zolv" || package.starts_with("zolv.");
}

// Null is refused for value types and accepted for other named types. Arrays are decided first, so
// "Int[]" accepts null although "Int" does not; an empty base name refuses it.
bool Context::acceptsNull(const std::string &type) const {
  const std::string text = trimSpacesAndTabs(type);
  if (endsWithArray(text)) return true;
  std::string base = trimSpacesAndTabs(stripGenericArguments(text));
  stripArraySuffixes(base);
  if (base.empty()) return false;
  if (isOneOf(ValueTypeNames, simpleTypeNameView(base))) return false;
  std::string registered;
  // A generated instance is judged by its template, so the interface lookup below runs on the
  // template's name.
  if (classloadercalls::instanceBaseName(base, registered) && !registered.empty()) base = registered;
  base = canonicalSpelling(*this, base);
  // Has to precede the implementsInterface calls, which ask about this class. Both spellings of
  // ValueType are tested, the qualified and the bare one.
  typerelations::loadClassQuietly(*this, base);
  if (base == "ValueType" || base == "zolv.ValueType") return false;
  return !implementsInterface(base, "zolv.ValueType") && !implementsInterface(base, "ValueType");
}

// Reduces a type to the class behind it, dropping arguments: "Box<Int>" and a generated instance
// of Box both lead to Box. isAssignable uses this to see that two types share a class before it
// compares their arguments. An empty result means no name was left after stripping.
std::string Context::resolvedClassName(const std::string &type) const {
  const std::string text = trimSpacesAndTabs(type);
  std::string registered;
  if (classloadercalls::instanceBaseName(text, registered) && !registered.empty()) return registered;
  const std::string withoutArguments = trimSpacesAndTabs(stripGenericArguments(text));
  if (withoutArguments.empty()) return {};
  std::string resolved = classloadercalls::resolve(this, withoutArguments);
  if (resolved.empty()) resolved = withoutArguments;
  if (resolved.find('.') == std::string::npos) {
    const std::string package = packageOfType(resolved);
    if (!package.empty()) resolved = package + "." + resolved;
  }
  return resolved;
}

// Gives one level of supertypes only; the recursion in isAssignable climbs the rest.
StringList Context::directSupertypes(const std::string &type) const {
  validateQueryCaches(this);
  if (auto cached = queryCacheScope().directSupertypesCache_.find(type);
      cached != queryCacheScope().directSupertypesCache_.end())
    return cached->second;
  // The substitution of the source's generic arguments.
  std::vector<std::string> parameters;
  std::vector<std::string> arguments;
  typerelations::genericSignature(*this, type, parameters, arguments);
  // The spellings whose supertypes count.
  StringList candidates;
  // The same class can be known by its written, resolved, simple, generated or template name. The
  // relations found under each are merged, and pushBackUnique keeps repeats out.
  const std::string sourceLevel = resolvedClassName(type);
  pushBackUnique(candidates, type);
  pushBackUnique(candidates, sourceLevel);
  pushBackUnique(candidates, simpleTypeNameView(type));
  pushBackUnique(candidates, simpleTypeNameView(sourceLevel));
  pushBackUnique(candidates, classloadercalls::instantiate(this, type));
  std::string registered;
  if (classloadercalls::instanceBaseName(type, registered) && !registered.empty()) {
    pushBackUnique(candidates, registered);
    pushBackUnique(candidates, simpleTypeNameView(registered));
  }
  // 3-4. Load them, then collect interfaces and superclasses.
  for (const std::string &candidate : candidates) typerelations::loadClassQuietly(*this, candidate);
  StringList supertypes;
  auto add = [&](const std::string &name) {
    if (name.empty()) return;
    // If Box<T> implements Source<T>, asking for "Box<Int>" yields "Source<Int>". Without
    // arguments on the asked type the declared names pass through as they are.
    const bool substitute = !parameters.empty() && !arguments.empty();
    pushBackUnique(supertypes, substitute ? substituteGenericParameters(name, parameters, arguments) : name);
  };
  for (const std::string &candidate : candidates) {
    for (const std::string &interfaceName : interfacesOf(candidate)) add(interfaceName);
    add(superClassOf(candidate));
  }
  // Validated again because classes were loaded since the first check, and the scope is fetched
  // anew for the store.
  validateQueryCaches(this);
  queryCacheScope().directSupertypesCache_.emplace(type, supertypes);
  return supertypes;
}

// Rules run from cheap to costly and the first that decides wins, so their order is part of the
// result. Supertypes and function parts are asked through this same method, which makes it
// recursive; the in-progress set ends such walks when they meet themselves.
bool Context::isAssignable(const std::string &target, const std::string &source) const {
  // 1-2. Identity; an empty target.
  if (target == source) return true;
  if (target.empty()) return false;
  // The fast path over built-in simple names.
  const bool parenthesised = (!target.empty() && target.front() == '(') || (!source.empty() && source.front() == '(');
  bool answer = false;
  // A text starting with a parenthesis may be a function type, so it is parsed before the built-in
  // rules see it. They get their turn further down if neither side parses as a function.
  if (!parenthesised && builtinAssignability(target, source, answer)) return answer;
  // Function types.
  FunctionTypeParts targetFunction;
  FunctionTypeParts sourceFunction;
  const bool targetIsFunction = parenthesised && parseFunctionType(target, targetFunction);
  const bool sourceIsFunction = parenthesised && parseFunctionType(source, sourceFunction);
  if (targetIsFunction || sourceIsFunction) {
    if (!sourceIsFunction) return false;
    // Apart from another function type, only zolv's Object can hold a function.
    if (!targetIsFunction) return isUniversalObjectName(target);
    // Parameters are compared in reverse and the return type forwards. A target taking Int and
    // returning Object accepts a source taking Long and returning String: Long can receive the Int
    // passed in, and Object can hold the String handed back.
    if (targetFunction.parameterTypes.size() != sourceFunction.parameterTypes.size()) return false;
    for (std::size_t i = 0; i < targetFunction.parameterTypes.size(); ++i)
      if (!isAssignable(sourceFunction.parameterTypes[i], targetFunction.parameterTypes[i])) return false;
    return isAssignable(targetFunction.returnType, sourceFunction.returnType);
  }
  // The fast path, second chance.
  if (parenthesised && builtinAssignability(target, source, answer)) return answer;
  // A question asked before in this file is answered under its written pair
  // before any canonical text is built.
  validateQueryCaches(this);
  // This reference is kept for the whole call, while record fetches the scope again, since nested
  // questions and class loading happen in between.
  const Context &owner = queryCacheScope();
  std::string writtenKey = target;
  writtenKey += '\n';
  writtenKey += source;
  if (auto hit = owner.assignabilityCache_.find(writtenKey); hit != owner.assignabilityCache_.end())
    return hit->second;
  // Canonical equality.
  const std::string T = assignabilityCanonicalText(*this, target);
  const std::string S = assignabilityCanonicalText(*this, source);
  // Returns before the key enters the in-progress set, so there is nothing to undo or record.
  if (T == S) return true;

  // Caches: the file's, the root's, the process's.
  const std::string key = T + "\n" + S;
  // The canonical key catches the same question written another way, which the written key above
  // misses.
  if (auto hit = owner.assignabilityCache_.find(key); hit != owner.assignabilityCache_.end()) return hit->second;
  const Context &r = root();
  const bool rootCacheable = isRootCacheableType(this, T) && isRootCacheableType(this, S);
  const bool processCacheable = rootCacheable && isProcessCacheableType(this, T) && isProcessCacheableType(this, S);
  std::string processKey;
  if (rootCacheable) {
    if (auto hit = r.rootAssignabilityCache_.find(key); hit != r.rootAssignabilityCache_.end()) return hit->second;
    if (processCacheable) {
      processKey = typerelations::processTypeKey(*this, T) + "\n" + typerelations::processTypeKey(*this, S);
      bool shared = false;
      if (processAssignabilityCache().lookup(processKey, shared)) {
        // A process hit is copied to the root and to the file's written key, so the next time this
        // pair is asked it ends at an earlier lookup.
        r.rootAssignabilityCache_[key] = shared;
        owner.assignabilityCache_[writtenKey] = shared;
        return shared;
      }
    }
  }
  std::uint64_t &cycleCuts = typerelations::assignabilityCycleCuts();
  // A failed insert means this very question is already being answered further up the call chain.
  // The provisional false lets the walk end and is not cached; the raised counter tells the outer
  // questions that their answers rest on it.
  if (!owner.assignabilityInProgressSet_.insert(key).second) {
    ++cycleCuts;
    return false;
  }
  // Read after the insert, so a later difference can only come from questions asked beneath this
  // one.
  const std::uint64_t cutsAtEntry = cycleCuts;

  // Recording: per file always; root and process only when no cycle was cut
  // below this question (such an answer depends on where the walk began).
  auto record = [&](bool value) {
    // The key is erased from both scopes, because the current one may no longer be the owner that
    // took the insert.
    const Context &scope = queryCacheScope();
    scope.assignabilityInProgressSet_.erase(key);
    owner.assignabilityInProgressSet_.erase(key);
    scope.assignabilityCache_[key] = value;
    scope.assignabilityCache_[writtenKey] = value;
    // A cut below makes the value provisional, so it stops at the file's caches.
    if (cycleCuts != cutsAtEntry) return value;
    if (rootCacheable) r.rootAssignabilityCache_[key] = value;
    if (processCacheable && !processKey.empty()) processAssignabilityCache().store(processKey, value);
    return value;
  };
  // Each return inside this block goes through record, which also takes the key out of the
  // in-progress set. A plain return would leave the key behind, and the same question would later
  // be mistaken for a cycle.
  try {
    // Null.
    if (source.empty() || source == "null") return record(acceptsNull(target));
    // AutoClosable accepts the classes that implement it.
    if (simpleTypeNameView(T) == "AutoClosable")
      return record(implementsInterface(S, T) || (S != source && implementsInterface(source, T)));
    // Zolv.Object accepts every source.
    if (isUniversalObjectName(stripGenericArguments(T))) return record(true);
    // Make both operands known.
    typerelations::loadClassQuietly(*this, T);
    typerelations::loadClassQuietly(*this, S);
    // Target arguments.
    std::vector<std::string> targetParameters, targetArguments, sourceParameters, sourceArguments;
    const bool targetSignature = typerelations::genericSignature(*this, T, targetParameters, targetArguments);
    // True only when the target carries actual arguments. Such a target skips the plain interface
    // test below and must be matched together with its arguments.
    const bool targetBound = targetSignature && !targetArguments.empty();
    // Interfaces.
    if (!targetBound && isInterface(T) && implementsInterface(S, T)) return record(true);
    // A generated instance's template. A source written with arguments
    // that all name known types is an instance of its own: it is accepted
    // when its arguments and the instance's denote the same types, each
    // assignable to the other (ArrayList<Int> is no ArrayList<String>).
    const std::string_view simpleT = simpleTypeNameView(T);
    // Matches a target whose simple name up to "__T_" equals the source's simple name, so a
    // generated Box instance meets a source written as Box.
    if (const std::size_t marker = simpleT.find("__T_");
        marker != std::string_view::npos && simpleT.substr(0, marker) == simpleTypeNameView(S)) {
      std::vector<std::string> instanceArguments;
      std::string writtenBase;
      std::vector<std::string> writtenArguments;
      // The source is accepted without comparing arguments when they are not all known, cannot be
      // read on either side, or differ in number.
      if (!typerelations::hasOnlyKnownTypeArguments(*this, S) ||
          !classloadercalls::instanceArguments(T, instanceArguments) ||
          !splitBaseAndGenericArguments(S, writtenBase, writtenArguments) ||
          instanceArguments.size() != writtenArguments.size())
        return record(true);
      for (std::size_t i = 0; i < instanceArguments.size(); ++i) {
        // Both directions are needed: Long accepts Int but Int does not accept Long, so instances
        // over the two are kept apart.
        if (!isAssignable(instanceArguments[i], writtenArguments[i]) ||
            !isAssignable(writtenArguments[i], instanceArguments[i]))
          return record(false);
      }
      return record(true);
    }
    // The source's resolved class name.
    if (T.find('<') == std::string::npos && T.find("__T_") == std::string::npos) {
      // A target without arguments accepts any form of its own class: "app.Box<Int>" resolves to
      // "app.Box". The last condition demands that resolving changed the source's text.
      const std::string resolved = resolvedClassName(S);
      if (!resolved.empty() && resolved == T && resolved != S) return record(true);
    }
    auto anySupertypeAssignable = [&]() {
      // Each supertype is asked as a question of its own, with its own cache entries and cycle
      // guard, and the walk stops at the first that fits.
      for (const std::string &supertype : directSupertypes(S))
        if (isAssignable(T, supertype)) return true;
      return false;
    };
    // Generic signatures.
    const bool sourceSignature = typerelations::genericSignature(*this, S, sourceParameters, sourceArguments);
    if (targetSignature || sourceSignature) {
      if (resolvedClassName(T) == resolvedClassName(S)) {
        // A side without arguments is compatible with any arguments of the same class; with
        // arguments on both sides they must match exactly.
        if (targetArguments.empty() || sourceArguments.empty()) return record(true);
        return record(sameArgumentLists(*this, targetArguments, sourceArguments));
      }
      // Only a yes is final here. A no falls through to the rules for instances and written
      // arguments.
      if (anySupertypeAssignable()) return record(true);
    }
    // Generated instances.
    std::string targetBase, sourceBase;
    const bool targetInstance = classloadercalls::instanceBaseName(T, targetBase) && !targetBase.empty();
    const bool sourceInstance = classloadercalls::instanceBaseName(S, sourceBase) && !sourceBase.empty();
    if (targetInstance || sourceInstance) {
      // When just one side is a generated instance, the other is reduced to its class name so that
      // the two bases can be compared.
      if (!targetInstance) targetBase = resolvedClassName(T);
      if (!sourceInstance) sourceBase = resolvedClassName(S);
      std::vector<std::string> targetRegistered, sourceRegistered;
      if (targetInstance) classloadercalls::instanceArguments(T, targetRegistered);
      if (sourceInstance) classloadercalls::instanceArguments(S, sourceRegistered);
      if (targetBase == sourceBase) {
        // Lists that are empty or differ in length decide nothing, and the later rules take over.
        if (!targetRegistered.empty() && targetRegistered.size() == sourceRegistered.size())
          return record(sameArgumentLists(*this, targetRegistered, sourceRegistered));
      } else if (!targetBase.empty() && !sourceBase.empty() && anySupertypeAssignable()) {
        return record(true);
      }
    }
    // Written generic arguments.
    std::string splitTargetBase, splitSourceBase;
    std::vector<std::string> splitTargetArguments, splitSourceArguments;
    const bool targetSplits = splitBaseAndGenericArguments(T, splitTargetBase, splitTargetArguments);
    const bool sourceSplits = splitBaseAndGenericArguments(S, splitSourceBase, splitSourceArguments);
    if (targetSplits || sourceSplits) {
      auto registeredArguments = [](const std::string &base, const std::string &whole, std::vector<std::string> &out) {
        // Written arguments take precedence; the registry is asked only when the text gave none,
        // first by the base name and then by the whole text.
        if (!out.empty()) return;
        if (!classloadercalls::instanceArguments(base, out) || out.empty()) classloadercalls::instanceArguments(whole, out);
      };
      registeredArguments(splitTargetBase, T, splitTargetArguments);
      registeredArguments(splitSourceBase, S, splitSourceArguments);
      if (resolvedClassName(splitTargetBase) == resolvedClassName(splitSourceBase)) {
        if (splitTargetArguments.empty() || splitSourceArguments.empty()) return record(true);
        return record(sameArgumentLists(*this, splitTargetArguments, splitSourceArguments));
      }
      // Final in both directions: once either side has written arguments, the numeric and
      // hierarchy rules below are not reached.
      return record(anySupertypeAssignable());
    }
    // Abstract numeric families.
    const std::string_view simpleS = simpleTypeNameView(S);
    // Works on the canonical names, whereas the fast path saw the texts as written.
    if ((simpleT == "AbstractNumber" && isNumericName(simpleS)) ||
        (simpleT == "AbstractFloat" && (simpleS == "Double" || simpleS == "Float")) ||
        (simpleT == "AbstractInt" && (isSignedIntegerName(simpleS) || isUnsignedIntegerName(simpleS))) ||
        (simpleT == "AbstractSignedInt" && isSignedIntegerName(simpleS)) ||
        (simpleT == "AbstractUnsignedInt" && isUnsignedIntegerName(simpleS)))
      return record(true);
    // Numeric widening.
    if (isNumericName(T) && isNumericName(S)) return record(isNumericWidening(T, S));
    // A bound target accepts nothing further.
    if (targetBound) return record(false);
    // The class hierarchy.
    const std::string Q = qualifiedBaseTypeName(this, T);
    const std::string P = qualifiedBaseTypeName(this, S);
    // If both base classes are known, their relation is the answer, yes or no. Otherwise the full
    // canonical names are tried, and a type still unknown is not assignable.
    if (!Q.empty() && !P.empty() && isKnownType(Q) && isKnownType(P)) return record(isSameOrSubclassOf(P, Q));
    if (isKnownType(T) && isKnownType(S)) return record(isSameOrSubclassOf(S, T));
    return record(false);
  } catch (...) {
    // Nothing is cached for a failed question, but its key must leave both sets before the
    // exception travels on; otherwise asking again would look like a cycle and answer false.
    queryCacheScope().assignabilityInProgressSet_.erase(key);
    owner.assignabilityInProgressSet_.erase(key);
    throw;
  }
}

} // namespace zolv::compiler
