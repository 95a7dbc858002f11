; A native this build lacks names itself: its stub raises UncheckedException
; (or, while the runtime cannot raise yet, reports it and ends the process).
@.before = private constant [7 x i8] c"before\00"
@.after = private constant [6 x i8] c"after\00"
declare i32 @puts(i8* nocapture) nounwind
declare i32 @fflush(i8*)
declare i64 @zolv_gui_windows_Window_capture()
declare i32 @Zolv_hasPendingError()

define i32 @stub_native_main() {
entry:
  %before = getelementptr [7 x i8], [7 x i8]* @.before, i64 0, i64 0
  call i32 @puts(i8* %before)
  call i32 @fflush(i8* null)
  call i64 @zolv_gui_windows_Window_capture()
  %pending = call i32 @Zolv_hasPendingError()
  %failed = icmp ne i32 %pending, 0
  br i1 %failed, label %fail, label %go_on
fail:
  ret i32 1
go_on:
  %after = getelementptr [6 x i8], [6 x i8]* @.after, i64 0, i64 0
  call i32 @puts(i8* %after)
  ret i32 0
}
