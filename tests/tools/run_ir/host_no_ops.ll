; zolv_Application_print and Zolv_traceTest do nothing; Zolv_gcIsAvailable,
; declared with a zeroext i1 result, reaches the host through the bool bridge.
@.yes = private constant [4 x i8] c"yes\00"
@.no = private constant [3 x i8] c"no\00"
declare void @zolv_Application_print(i32 *, i32 *, i32 *, i32 *) nounwind
declare void @Zolv_traceTest(i8*)
declare zeroext i1 @Zolv_gcIsAvailable()
declare i32 @puts(i8* nocapture) nounwind

define i32 @host_no_ops_main() {
entry:
  call void @zolv_Application_print(i32* null, i32* null, i32* null, i32* null)
  %yes = getelementptr [4 x i8], [4 x i8]* @.yes, i64 0, i64 0
  call void @Zolv_traceTest(i8* %yes)
  %available = call zeroext i1 @Zolv_gcIsAvailable()
  br i1 %available, label %say_yes, label %say_no
say_yes:
  call i32 @puts(i8* %yes)
  ret i32 0
say_no:
  %no = getelementptr [3 x i8], [3 x i8]* @.no, i64 0, i64 0
  call i32 @puts(i8* %no)
  ret i32 0
}
