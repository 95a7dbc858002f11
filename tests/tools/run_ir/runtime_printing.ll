; Printing through the runtime's natives: texts, numbers and boxed values as
; the generator prints them (each call flushes, so the order is kept).
@.hello = private constant [14 x i8] c"hello, world\0A\00"
@.nl = private constant [2 x i8] c"\0A\00"
@.sep = private constant [2 x i8] c" \00"
@.copied = private constant [7 x i8] c"copied\00"
declare void @Zolv_printText(i8*)
declare void @Zolv_printObject(i8*)
declare void @Zolv_printInt(i64)
declare void @Zolv_printDouble(double)
declare i8* @Zolv_boxInt(i64)
declare i8* @Zolv_boxDouble(double)
declare i8* @Zolv_boxBool(i1 zeroext)
declare i8* @Zolv_stringDuplicate(i8*)

define i32 @runtime_printing_main() {
entry:
  %hello = getelementptr [14 x i8], [14 x i8]* @.hello, i64 0, i64 0
  %nl = getelementptr [2 x i8], [2 x i8]* @.nl, i64 0, i64 0
  %sep = getelementptr [2 x i8], [2 x i8]* @.sep, i64 0, i64 0
  call void @Zolv_printText(i8* %hello)
  call void @Zolv_printInt(i64 -9223372036854775808)
  call void @Zolv_printText(i8* %sep)
  call void @Zolv_printDouble(double 1.0e20)
  call void @Zolv_printText(i8* %nl)
  %i = call i8* @Zolv_boxInt(i64 42)
  call void @Zolv_printObject(i8* %i)
  call void @Zolv_printText(i8* %sep)
  %d = call i8* @Zolv_boxDouble(double 0.1)
  call void @Zolv_printObject(i8* %d)
  call void @Zolv_printText(i8* %sep)
  %b = call i8* @Zolv_boxBool(i1 true)
  call void @Zolv_printObject(i8* %b)
  call void @Zolv_printText(i8* %sep)
  call void @Zolv_printObject(i8* null)
  call void @Zolv_printText(i8* %sep)
  %c = getelementptr [7 x i8], [7 x i8]* @.copied, i64 0, i64 0
  %s = call i8* @Zolv_stringDuplicate(i8* %c)
  call void @Zolv_printObject(i8* %s)
  call void @Zolv_printText(i8* %nl)
  call void @Zolv_printText(i8* null)
  ret i32 0
}
