// The JSON writer: any runtime value as JSON text, with cycle, depth,
// non-finite number and ambiguous map key checks.
#include "runtime/lib/io/IoNatives.h"
#include "runtime/lib/io/JsonText.h"
#include "runtime/lib/io/WholeFiles.h"

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/invocation/DynamicMembers.h"
#include "runtime/core/objects/Boxing.h"
#include "runtime/core/objects/CollectionStorages.h"
#include "runtime/core/objects/CollectionTypeNames.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/core/objects/RuntimeStrings.h"
#include "runtime/core/objects/TypeNames.h"
#include "runtime/core/objects/TypeRegistry.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/lib/LibraryServices.h"
#include "runtime/lib/text/TextNatives.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zolv::runtime {

namespace {

// The writer's own failure; only the native turns it into an error.
struct JsonSerializationException : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A conversion raised its own runtime error, which stays pending.
struct JsonPendingError {};

struct RegisteredMember {
  std::string name;
  std::string type;
  // A property, read from its backing field "_" + name when the object has
  // no field of its name.
  bool property = false;
};

bool isIntegerBoxName(std::string_view name) {
  return name == "Int" || name == "UInt" || name == "Long" || name == "ULong" || name == "Short" ||
         name == "UShort" || name == "Byte" || name == "SByte";
}

// The text being written: one buffer of the C heap, grown by realloc (which
// can move a large block's pages instead of copying its bytes).
class JsonOutput {
public:
  JsonOutput() = default;
  JsonOutput(const JsonOutput &) = delete;
  JsonOutput &operator=(const JsonOutput &) = delete;
  ~JsonOutput() { std::free(data_); }

  void push_back(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
  }
  void append(const char *bytes, std::size_t count) {
    if (capacity_ - size_ < count) grow(count);
    if (count > 0) std::memcpy(data_ + size_, bytes, count);
    size_ += count;
  }
  void append(const char *first, const char *last) { append(first, static_cast<std::size_t>(last - first)); }
  void append(std::size_t count, char c) {
    if (capacity_ - size_ < count) grow(count);
    std::memset(data_ + size_, c, count);
    size_ += count;
  }
  JsonOutput &operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  std::string_view view() const { return {data_ == nullptr ? "" : data_, size_}; }
  void clear() { size_ = 0; }

private:
  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;

  void grow(std::size_t more) {
    if (more > std::numeric_limits<std::size_t>::max() / 4 - size_) throw std::bad_alloc();
    const std::size_t capacity = std::max({capacity_ * 2, size_ + more, std::size_t{4096}});
    void *grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char *>(grown);
    capacity_ = capacity;
  }
};

template <typename Out> void escapeJsonInto(Out &out, const char *bytes, std::size_t size) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(bytes + start, i - start);
    start = i + 1;
    switch (c) {
    case '\b': out += "\\b"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\f': out += "\\f"; break;
    case '\r': out += "\\r"; break;
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    default:
      out += "\\u00";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  out.append(bytes + start, size - start);
}

// The shortest digits that read back as the same value of its own type (a
// Float as a Float, not as the longer expansion of its double), with ".0"
// when they read as an integer.
template <typename Out, typename Real> void realJsonInto(Out &out, Real value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  out += text;
  if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

class JsonWriter {
public:
  JsonWriter(JsonOutput &out, bool spaced, std::int64_t indent) : out_(out), spaced_(spaced), width_(indent) {}

  void write(const void *value, int depth) {
    if (depth > kJsonDepthLimit) throw JsonSerializationException("JSON nesting depth exceeds 512");
    if (value == nullptr) {
      out_ += "null";
      return;
    }
    // A small raw value is a number, never the address of a text.
    if (isRawSmallValue(value)) {
      out_ += std::to_string(reinterpret_cast<std::uintptr_t>(value));
      return;
    }
    if (!isRuntimeObjectPointer(value)) {
      writeString(static_cast<const char *>(value));
      return;
    }
    RuntimeObject *object = asRuntimeObject(value);
    // The boxes a parsed document holds, known by their interned names.
    static const InternedName doubleName = internName("Double");
    static const InternedName intName = internName("Int");
    static const InternedName booleanName = internName("Boolean");
    // Their numbers are read in place, as their "_value" reads them.
    if (object->className() == doubleName) {
      double number = 0.0;
      if (object->primitiveKind == PrimitiveKind::Floating) number = object->doubleValue;
      else unboxFloating(value, number);
      writeDouble(number);
      return;
    }
    if (object->className() == intName) {
      std::int64_t number = 0;
      if (!intBoxValue(value, number)) unboxInteger(value, number);
      writeInteger(number);
      return;
    }
    if (object->className() == booleanName) {
      bool flag = false;
      unboxBoolean(value, flag);
      out_ += flag ? "true" : "false";
      return;
    }
    // The containers a parsed document holds, known by their interned names.
    static const InternedName arrayListName = internName("ArrayList");
    static const InternedName sortedMapName = internName("SortedMap");
    if (object->className() == arrayListName || object->className() == sortedMapName) {
      writeOpen(object, [&] {
        if (object->className() == sortedMapName) writeMap(object, depth);
        else writeList(object, depth);
      });
      return;
    }
    const std::string &className = classNameText(object);
    const std::string_view simple = runtimeSimpleTypeNameView(className);
    if (simple == "Boolean") {
      bool flag = false;
      unboxBoolean(value, flag);
      out_ += flag ? "true" : "false";
      return;
    }
    if (simple == "Char" || simple == "CodeUnit") {
      const std::int64_t code = Zolv_getField_i64(value, "_value");
      const char *text = simple == "Char" ? Zolv_charToString(code) : Zolv_codeUnitToString(code);
      if (Zolv_hasPendingError() != 0) throw JsonPendingError();
      writeString(text);
      return;
    }
    if (isIntegerBoxName(simple)) {
      std::int64_t number = 0;
      unboxInteger(value, number);
      out_ += formatIntegerText(simple, number);
      return;
    }
    if (simple == "Double" || simple == "Float") {
      double number = 0;
      unboxFloating(value, number);
      writeDouble(number, simple == "Float");
      return;
    }
    writeOpen(value, [&] { writeContainer(object, className, simple, depth); });
  }

private:
  JsonOutput &out_;
  bool spaced_;
  std::int64_t width_;
  // The containers being written, outermost first.
  std::vector<const void *> open_;

  // Writes a container unless it is already open on the way here (a cycle).
  template <typename Write> void writeOpen(const void *container, Write write) {
    if (std::find(open_.begin(), open_.end(), container) != open_.end())
      throw JsonSerializationException("Cyclic reference cannot be serialized as JSON");
    open_.push_back(container);
    write();
    open_.pop_back();
  }

  void writeInteger(std::int64_t number) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out_.append(buffer, result.ptr);
  }

  void writeList(RuntimeObject *object, int depth) {
    RootedValueVector values;
    {
      ListStorage *storage = listStorageOf(object);
      std::unique_lock<std::mutex> lock = lockListStorage(storage);
      values = storage->snapshotBoxed();
    }
    writeArray(values, depth);
  }

  void writeString(const char *text) {
    out_.push_back('"');
    if (text != nullptr) escapeJsonInto(out_, text, std::strlen(text));
    out_.push_back('"');
  }

  void writeDouble(double number, bool single = false) {
    if (!std::isfinite(number)) {
      throw JsonSerializationException("NaN and infinity cannot be serialized as JSON numbers");
    }
    if (single) realJsonInto(out_, static_cast<float>(number));
    else realJsonInto(out_, number);
  }

  void lineBreak(int depth) {
    out_.push_back('\n');
    out_.append(static_cast<std::size_t>(width_ * depth), ' ');
  }

  // Separator and indentation before item index of a container at depth.
  void beforeItem(std::size_t index, int depth) {
    if (index > 0) out_ += width_ > 0 ? "," : (spaced_ ? ", " : ",");
    if (width_ > 0) lineBreak(depth + 1);
  }

  void afterItems(std::size_t count, int depth) {
    if (width_ > 0 && count > 0) lineBreak(depth);
  }

  void writeName(std::string_view name) {
    out_.push_back('"');
    escapeJsonInto(out_, name.data(), name.size());
    out_ += spaced_ ? "\": " : "\":";
  }

  template <typename Values> void writeArray(const Values &values, int depth) {
    out_.push_back('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
      beforeItem(i, depth);
      write(values[i], depth + 1);
    }
    afterItems(values.size(), depth);
    out_.push_back(']');
  }

  void writeContainer(RuntimeObject *object, const std::string &className, std::string_view simple, int depth) {
    if (isListType(className)) {
      writeList(object, depth);
      return;
    }
    if (isArrayType(className)) {
      const RootedValueVector values = arrayStorageOf(object)->snapshotBoxed();
      writeArray(values, depth);
      return;
    }
    if (isMapType(className)) {
      writeMap(object, depth);
      return;
    }
    // A set's elements, in its iteration order, as an array.
    if (isHashSetType(className)) {
      const RootedValueVector values = setStorageElements(setStorageOf(object));
      writeArray(values, depth);
      return;
    }
    if (isTupleType(className)) {
      const std::int64_t size = zolv_collections_Tuple_size(object);
      out_.push_back('[');
      for (std::int64_t i = 0; i < size; ++i) {
        if (i > 0) out_ += spaced_ ? ", " : ",";
        const std::string field = "_" + std::to_string(i);
        write(Zolv_getField_ptr(object, field.c_str()), depth + 1);
      }
      out_.push_back(']');
      return;
    }
    if (writeRegistered(object, simple, depth)) return;
    if (writeFieldMap(object, depth)) return;
    writeString(Zolv_objectToString(object));
  }

  void writeMap(RuntimeObject *object, int depth) {
    MapStorage *storage = mapStorageOf(object);
    const PackedMapEntries *packed = nullptr;
    {
      std::unique_lock<std::mutex> lock = lockMapStorage(storage);
      if (storage->hashed == 0) packed = storage->packed;
    }
    // Packed entries are never changed (a change of the map drops them):
    // their names are distinct texts, read in place.
    if (packed != nullptr) {
      out_.push_back('{');
      for (std::uint64_t i = 0; i < packed->count; ++i) {
        beforeItem(i, depth);
        writeName(static_cast<const char *>(packed->key(i)));
        write(packed->value(i), depth + 1);
      }
      afterItems(packed->count, depth);
      out_.push_back('}');
      return;
    }
    const auto entries = mapStorageEntries(storage);
    // Distinct text keys name distinct properties: the names are collected
    // only when a key of another kind could give the name of another key.
    bool allTexts = true;
    for (const auto &entry : entries) allTexts = allTexts && isRuntimeText(entry.key());
    std::unordered_set<std::string> names;
    out_.push_back('{');
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (allTexts) {
        beforeItem(i, depth);
        writeName(static_cast<const char *>(entries[i].key()));
        write(entries[i].value(), depth + 1);
        continue;
      }
      const std::string name = formatValueForDisplay(entries[i].key());
      if (!names.insert(name).second) {
        throw JsonSerializationException("Multiple map keys produce the JSON property name '" + name + "'");
      }
      beforeItem(i, depth);
      writeName(name);
      write(entries[i].value(), depth + 1);
    }
    afterItems(entries.size(), depth);
    out_.push_back('}');
  }

  // The registered properties (or fields) of the class and its bases that
  // are neither private nor static, copied out of the registry.
  static bool registeredMembers(std::string_view simple, std::vector<RegisteredMember> &members) {
    RegistryLock lock;
    const RuntimeTypeRecord *record = findRuntimeType(simple);
    if (record == nullptr) return false;
    const std::vector<RegisteredMemberRecord> listed = registeredMembersWithBases(*record);
    if (listed.empty()) return false;
    constexpr std::int32_t hidden = kDeclarationPrivateFlag | kDeclarationStaticFlag;
    for (const RegisteredMemberRecord &member : listed)
      if ((member.flags & hidden) == 0) members.push_back({member.name, member.type, !member.field});
    return true;
  }

  // The value of a member's field as a runtime value, boxed by its declared type.
  static void *memberValue(FieldRef slot, std::string_view declared) {
    if (slot == nullptr) return nullptr;
    const std::string_view type = runtimeSimpleTypeNameView(declared);
    switch (slot->kind) {
    case FieldSlotKind::I64:
      if (type == "Double" || type == "Float") return boxFloatingAsType(type, static_cast<double>(slot->integer));
      if (type == "Boolean") return Zolv_boxBool(slot->integer != 0 ? 1 : 0);
      if (isIntegerBoxName(type) || type == "Char" || type == "CodeUnit") {
        return boxIntegerAsType(type, slot->integer);
      }
      return Zolv_boxInt(slot->integer);
    case FieldSlotKind::Double: return boxFloatingAsType(type == "Float" ? "Float" : "Double", slot->number);
    case FieldSlotKind::I1: return Zolv_boxBool(slot->integer != 0 ? 1 : 0);
    case FieldSlotKind::Pointer: return slot->pointer;
    default: return nullptr;
    }
  }

  // Whether the object's class declares a field of the name.
  static bool declaresField(RuntimeObject *object, const std::string &name) {
    const FixedFieldLayout *layout = fixedFieldLayoutOf(object);
    return layout != nullptr && layout->indexOf(name) >= 0;
  }

  // A declared field that nothing has written yet holds its type's zero, as
  // the program reads it and as a written zero is written: 0, 0.0, false,
  // the character of code 0 (which has no text, so the write fails as it
  // does for that character written by the program); null for any other type.
  static void *unwrittenValue(std::string_view declared) {
    const std::string_view type = runtimeSimpleTypeNameView(declared);
    if (isFloatingSimpleName(type)) return boxFloatingAsType(type == "Float" ? "Float" : "Double", 0.0);
    if (isBooleanSimpleName(type)) return Zolv_boxBool(0);
    if (isIntegerBoxName(type) || type == "Char" || type == "CodeUnit") return boxIntegerAsType(type, 0);
    return nullptr;
  }

  // A member that no slot of the object holds: a declared field's zero, or
  // the value of a computed property (no field of its name or its backing
  // name), which its getter gives.
  static void *valueWithoutSlot(RuntimeObject *object, const RegisteredMember &member) {
    if (declaresField(object, member.name) || (member.property && declaresField(object, "_" + member.name)))
      return unwrittenValue(member.type);
    if (!member.property) return nullptr;
    void *value = Zolv_getMemberDynamic(object, member.name.c_str());
    if (Zolv_hasPendingError() != 0) throw JsonPendingError();
    return value;
  }

  bool writeRegistered(RuntimeObject *object, std::string_view simple, int depth) {
    std::vector<RegisteredMember> members;
    if (!registeredMembers(simple, members)) return false;
    out_.push_back('{');
    for (std::size_t i = 0; i < members.size(); ++i) {
      FieldRef slot = findFieldSlot(object, std::string_view(members[i].name));
      if (slot == nullptr && members[i].property) slot = findFieldSlot(object, std::string_view("_" + members[i].name));
      void *value = slot != nullptr ? memberValue(slot, members[i].type) : valueWithoutSlot(object, members[i]);
      beforeItem(i, depth);
      writeName(members[i].name);
      write(value, depth + 1);
    }
    afterItems(members.size(), depth);
    out_.push_back('}');
    return true;
  }

  static int fieldRank(std::string_view name) {
    if (name == "numerator") return 0;
    if (name == "denominator") return 1;
    return 100;
  }

  static std::string_view withoutUnderscore(std::string_view name) {
    return !name.empty() && name.front() == '_' ? name.substr(1) : name;
  }

  bool writeFieldMap(RuntimeObject *object, int depth) {
    std::vector<std::string> names;
    {
      forEachObjectField(object, [&names](std::string_view name, FieldRef) {
        if (name.empty() || name.starts_with("__") || isHiddenFieldName(name)) return;
        names.emplace_back(name);
      });
    }
    if (names.empty()) return false;
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
      const std::string_view left = withoutUnderscore(a);
      const std::string_view right = withoutUnderscore(b);
      const int leftRank = fieldRank(left);
      const int rightRank = fieldRank(right);
      if (leftRank != rightRank) return leftRank < rightRank;
      return left < right;
    });
    out_.push_back('{');
    for (std::size_t i = 0; i < names.size(); ++i) {
      const FieldRef slot = findFieldSlot(object, std::string_view(names[i]));
      if (slot == nullptr) throw std::out_of_range("Zolv object field not found");
      void *value = nullptr;
      switch (slot->kind) {
      case FieldSlotKind::I64: value = Zolv_boxInt(slot->integer); break;
      case FieldSlotKind::Double: value = Zolv_boxDouble(slot->number); break;
      case FieldSlotKind::I1: value = Zolv_boxBool(slot->integer != 0 ? 1 : 0); break;
      case FieldSlotKind::Pointer: value = slot->pointer; break;
      default: break;
      }
      beforeItem(i, depth);
      writeName(withoutUnderscore(names[i]));
      write(value, depth + 1);
    }
    afterItems(names.size(), depth);
    out_.push_back('}');
    return true;
  }
};

} // namespace

void appendJsonEscaped(std::string &out, const char *bytes, std::size_t size) { escapeJsonInto(out, bytes, size); }

void appendJsonDouble(std::string &out, double value) { realJsonInto(out, value); }

namespace {

bool writeJsonText(const void *value, bool spaced, std::int64_t indent, JsonOutput &out, std::string &errorType,
                   std::string &error) {
  out.clear();
  errorType.clear();
  error.clear();
  indent = std::clamp<std::int64_t>(indent, 0, 16);
  try {
    JsonWriter writer(out, spaced, indent);
    writer.write(value, 0);
    return true;
  } catch (const JsonSerializationException &failure) {
    errorType = raised::JSONWriteException;
    error = failure.what()[0] != '\0' ? failure.what() : "Unknown exception";
  } catch (const JsonPendingError &) {
  } catch (const std::exception &failure) {
    errorType = raised::TypeError;
    error = failure.what();
  }
  out.clear();
  return false;
}

} // namespace

bool writeJsonValue(const void *value, bool spaced, std::int64_t indent, std::string &out, std::string &errorType,
                    std::string &error) {
  JsonOutput text;
  const bool written = writeJsonText(value, spaced, indent, text, errorType, error);
  out.assign(text.view());
  return written;
}

extern "C" char *zolv_io_json_JSON__stringifyNative(void *value, bool spaced, std::int64_t indent) {
  JsonOutput out;
  std::string errorType;
  std::string error;
  if (!writeJsonText(value, spaced, indent, out, errorType, error)) {
    if (!errorType.empty()) Zolv_raise(errorType.c_str(), error.c_str());
    return newRuntimeString(std::string_view());
  }
  return newRuntimeString(out.view());
}

} // namespace zolv::runtime
