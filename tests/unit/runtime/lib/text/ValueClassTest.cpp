// Constructors and toString of the primitive value classes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/text/TextNatives.h"
#include "tests/unit/runtime/lib/text/TextTestSupport.h"

extern "C" {
// C linkage leaves parameter types out of the symbol name, so the linker does not notice when a
// declaration here differs from its definition. Change both together.
void zolv_Byte_ctor(void *self);
void zolv_Byte_ctor__dup2(void *self, double value);
void zolv_Byte_ctor__dup4(void *self, const char *text);
void zolv_Byte_ctor__dup5(void *self, std::int64_t value);
void zolv_Byte_ctor__dup10(void *self, std::int32_t value);
void zolv_SByte_ctor__dup6(void *self, std::int64_t value);
void zolv_Int_ctor__dup5(void *self, std::int64_t value);
void zolv_Int_ctor__dup6(void *self, std::int64_t value);
void zolv_UInt_ctor__dup8(void *self, const char *text);
void zolv_Long_ctor__dup5(void *self, std::int64_t value);
void zolv_ULong_ctor__dup5(void *self, std::int64_t value);
void zolv_ULong_ctor__dup6(void *self, std::int64_t value);
void zolv_ULong_ctor__dup2(void *self, double value);
void zolv_Boolean_ctor__dup2(void *self, const char *text);
void zolv_Boolean_ctor__dup7(void *self, double value);
void zolv_Boolean_ctor__dup8(void *self, double value);
void zolv_Char_ctor__dup2(void *self, std::int64_t value);
void zolv_CodeUnit_ctor__dup7(void *self, std::int64_t value);
void zolv_Float_ctor__dup3(void *self, double value);
void zolv_Float_ctor__dup4(void *self, const char *text);
void zolv_Float_ctor__dup5(void *self, std::int64_t bits);
void zolv_Double_ctor__dup4(void *self, const char *text);
void zolv_Double_ctor__dup7(void *self, std::int64_t bits);
char *zolv_Byte_toString(void *self);
char *zolv_UInt_toString(void *self);
char *zolv_ULong_toString(void *self);
char *zolv_Float_toString(void *self);
}

namespace zolv::runtime {
namespace {

using texttest::takeError;
using texttest::textOf;

std::string invalidValueOf(const std::string &type) { return "ValueException: Invalid " + type + " value"; }

// Makes an object by class name without running a constructor, so each test decides what the value
// field holds beforehand.
void *objectOf(const char *className) { return Zolv_allocObject(className); }
// Reads the field as 64 raw bits for each integer class, so a ULong above INT64_MAX shows as a
// negative number.
std::int64_t integerValue(void *object) { return Zolv_getField_i64(object, "_value"); }
// Serves Float objects as well as Double ones: a Float keeps its rounded value in a double field.
double doubleValue(void *object) { return Zolv_getField_double(object, "_value"); }

TEST(ValueClassNativesTest, IntegerConstructorsKeepTheValueOnFailure) {
  struct Case {
    const char *className;
    // The rows are limited to constructors that take an object and one 64-bit integer; those with
    // other parameters are called one by one below the loop.
    void (*ctor)(void *, std::int64_t);
    std::int64_t argument;
    std::int64_t stored; // the value after the call, starting from 7
    std::string error;
  };
  // The two ULong constructors differ in how they read the argument: dup5 takes -1 as a negative
  // number and refuses it, while dup6 takes it as the bits of 2^64 - 1 and stores it.
  for (const Case &c : std::vector<Case>{
           {"Byte", zolv_Byte_ctor__dup5, 300, 7, invalidValueOf("Byte")},
           {"Byte", zolv_Byte_ctor__dup5, -1, 7, invalidValueOf("Byte")},
           {"Byte", zolv_Byte_ctor__dup5, 255, 255, ""},
           {"SByte", zolv_SByte_ctor__dup6, 128, 7, invalidValueOf("SByte")},
           {"Int", zolv_Int_ctor__dup6, 2147483648LL, 7, invalidValueOf("Int")},
           {"Int", zolv_Int_ctor__dup5, -2147483648LL, -2147483648LL, ""},
           {"Long", zolv_Long_ctor__dup5, INT64_MIN, INT64_MIN, ""},
           {"ULong", zolv_ULong_ctor__dup5, -1, 7, invalidValueOf("ULong")},
           {"ULong", zolv_ULong_ctor__dup6, -1, -1, ""},
           // The field setter of Char and CodeUnit objects writes nothing while
           // the error is pending: the 0 these constructors store stays out.
           {"Char", zolv_Char_ctor__dup2, 0xD800, 7, "ValueException: Char value must be a Unicode scalar (0..0x10FFFF, "
                                                      "excluding surrogates)"},
           {"Char", zolv_Char_ctor__dup2, 0x1F600, 0x1F600, ""},
           {"CodeUnit", zolv_CodeUnit_ctor__dup7, 0x1F600, 7,
            "ValueException: A supplementary Char requires two UTF-16 code units"},
       }) {
    void *object = objectOf(c.className);
    // 7 is a value that no row stores, so finding it afterwards proves that the constructor left
    // the field alone.
    Zolv_setField_i64(object, "_value", 7);
    c.ctor(object, c.argument);
    // The field is read before takeError clears the error, so the failing rows look at it while
    // the error is still pending.
    EXPECT_EQ(integerValue(object), c.stored) << c.className << " " << c.argument;
    EXPECT_EQ(takeError(), c.error) << c.className << " " << c.argument;
  }
  void *byte = objectOf("Byte");
  // Starts at 9 so that the 0 of the default constructor is visibly a write.
  Zolv_setField_i64(byte, "_value", 9);
  zolv_Byte_ctor(byte);
  EXPECT_EQ(integerValue(byte), 0);
  // This overload stores 1 for the argument 5, not the number itself.
  zolv_Byte_ctor__dup10(byte, 5);
  EXPECT_EQ(integerValue(byte), 1);
  // 255.5 is refused although its whole part would fit a Byte, and the 1 from the call before
  // stays.
  zolv_Byte_ctor__dup2(byte, 255.5);
  EXPECT_EQ(takeError(), invalidValueOf("Byte"));
  EXPECT_EQ(integerValue(byte), 1);
  zolv_Byte_ctor__dup4(byte, "200");
  EXPECT_EQ(integerValue(byte), 200);
  zolv_Byte_ctor__dup4(byte, "2 00");
  EXPECT_EQ(takeError(), invalidValueOf("Byte"));
  EXPECT_EQ(integerValue(byte), 200);
  EXPECT_EQ(textOf(zolv_Byte_toString(byte)), "200");

  void *uintObject = objectOf("UInt");
  Zolv_setField_i64(uintObject, "_value", 3);
  for (const char *text : {"-5", " -5"}) {
    zolv_UInt_ctor__dup8(uintObject, text);
    EXPECT_EQ(takeError(), invalidValueOf("UInt")) << text;
  }
  EXPECT_EQ(integerValue(uintObject), 3);
  // Writes the field directly, past the range check of the constructors. The UInt toString prints
  // the signed field as it stands, -3.
  Zolv_setField_i64(uintObject, "_value", -3);
  EXPECT_EQ(textOf(zolv_UInt_toString(uintObject)), "-3");

  void *ulong = objectOf("ULong");
  zolv_ULong_ctor__dup6(ulong, -1);
  // Unlike UInt, the ULong toString reads the field as unsigned, so the stored -1 prints as 2^64 -
  // 1.
  EXPECT_EQ(textOf(zolv_ULong_toString(ulong)), "18446744073709551615");
  // 2^63 does not fit a signed 64-bit integer; its bit pattern is that of INT64_MIN.
  zolv_ULong_ctor__dup2(ulong, 9223372036854775808.0);
  EXPECT_EQ(integerValue(ulong), INT64_MIN);

  // A constructor that checks does not store while an error is pending.
  Zolv_raise("Exception", "earlier");
  // 11 would be valid for an Int, so only the earlier error can keep it out. The field keeps -3,
  // and the earlier error is neither replaced nor cleared.
  zolv_Int_ctor__dup5(uintObject, 11);
  EXPECT_EQ(takeError(), "Exception: earlier");
  EXPECT_EQ(integerValue(uintObject), -3);
}

TEST(ValueClassNativesTest, BooleanAndFloatingConstructors) {
  void *flag = objectOf("Boolean");
  // NaN counts as true because it is not equal to zero; negative zero, below, is equal to zero and
  // counts as false.
  zolv_Boolean_ctor__dup7(flag, std::nan(""));
  EXPECT_EQ(Zolv_getField_i1(flag, "_value"), 1);
  zolv_Boolean_ctor__dup8(flag, -0.0);
  EXPECT_EQ(Zolv_getField_i1(flag, "_value"), 0);
  zolv_Boolean_ctor__dup2(flag, "\tTrue\t");
  EXPECT_EQ(Zolv_getField_i1(flag, "_value"), 1);
  zolv_Boolean_ctor__dup2(flag, "\tFalse\t");
  EXPECT_EQ(Zolv_getField_i1(flag, "_value"), 0);
  zolv_Boolean_ctor__dup2(flag, "maybe");
  EXPECT_EQ(takeError(), "ValueException: Invalid Boolean value");
  EXPECT_EQ(Zolv_getField_i1(flag, "_value"), 0);

  void *single = objectOf("Float");
  // The argument is rounded to the nearest float before it is stored, so the field differs from
  // the double 0.1. The text is still "0.1", not the longer digits of the widened value.
  zolv_Float_ctor__dup3(single, 0.1);
  EXPECT_EQ(doubleValue(single), static_cast<double>(0.1f));
  EXPECT_EQ(textOf(zolv_Float_toString(single)), "0.1");
  // Beyond the float range the stored value becomes infinity.
  zolv_Float_ctor__dup3(single, 1e300);
  EXPECT_EQ(doubleValue(single), std::numeric_limits<double>::infinity());
  zolv_Float_ctor__dup5(single, -1); // 2^64 - 1 rounds to 2^64
  EXPECT_EQ(doubleValue(single), 18446744073709551616.0);
  // Refused text leaves the value of the previous constructor call in place.
  zolv_Float_ctor__dup4(single, "x");
  EXPECT_EQ(takeError(), invalidValueOf("Float"));
  EXPECT_EQ(doubleValue(single), 18446744073709551616.0);

  void *real = objectOf("Double");
  // The argument is read as an unsigned 64-bit integer: the bits of INT64_MIN are 2^63, so the
  // result is positive.
  zolv_Double_ctor__dup7(real, INT64_MIN);
  EXPECT_EQ(doubleValue(real), 9223372036854775808.0);
  zolv_Double_ctor__dup4(real, "2.5");
  EXPECT_EQ(doubleValue(real), 2.5);
  // Null is refused like malformed text, with the same message, and 2.5 stays.
  zolv_Double_ctor__dup4(real, nullptr);
  EXPECT_EQ(takeError(), invalidValueOf("Double"));
  EXPECT_EQ(doubleValue(real), 2.5);
}

} // namespace
} // namespace zolv::runtime
