; printf and puts bound by the host table; output order kept.
@.line = private constant [6 x i8] c"first\00"
@.format = private constant [17 x i8] c"%lld %s %.2f|%c\0A\00"
declare i32 @puts(i8* nocapture) nounwind
declare i32 @printf(i8*, ...)
declare i32 @fflush(i8*)

define i32 @libc_printing_main() {
entry:
  %line = getelementptr [6 x i8], [6 x i8]* @.line, i64 0, i64 0
  call i32 @puts(i8* %line)
  %format = getelementptr [17 x i8], [17 x i8]* @.format, i64 0, i64 0
  call i32 (i8*, ...) @printf(i8* %format, i64 -42, i8* %line, double 2.5, i32 65)
  call i32 @fflush(i8* null)
  ret i32 0
}
