; A ValueException raised two frames deep: main calls outer, outer calls
; inner, inner raises; each frame returns on the pending flag, and the run
; reports the error with its trace.
@.file = private constant [15 x i8] c"/srv/errors.zv\00"
@.main = private constant [5 x i8] c"main\00"
@.outer = private constant [6 x i8] c"outer\00"
@.inner = private constant [6 x i8] c"inner\00"
@.type = private constant [15 x i8] c"ValueException\00"
@.message = private constant [24 x i8] c"value out of range: -1\00\00"
declare zeroext i1 @Zolv_enterCall(i8*, i8*, i64, i64)
declare void @Zolv_exitCall()
declare void @Zolv_updateCurrentCallSite(i8*, i64, i64)
declare void @Zolv_raise(i8*, i8*)
declare i32 @Zolv_hasPendingError()

define void @inner() {
entry:
  %name = getelementptr [6 x i8], [6 x i8]* @.inner, i64 0, i64 0
  %file = getelementptr [15 x i8], [15 x i8]* @.file, i64 0, i64 0
  %entered = call zeroext i1 @Zolv_enterCall(i8* %name, i8* %file, i64 9, i64 5)
  call void @Zolv_updateCurrentCallSite(i8* %file, i64 10, i64 9)
  %type = getelementptr [15 x i8], [15 x i8]* @.type, i64 0, i64 0
  %message = getelementptr [24 x i8], [24 x i8]* @.message, i64 0, i64 0
  call void @Zolv_raise(i8* %type, i8* %message)
  call void @Zolv_exitCall()
  ret void
}

define void @outer() {
entry:
  %name = getelementptr [6 x i8], [6 x i8]* @.outer, i64 0, i64 0
  %file = getelementptr [15 x i8], [15 x i8]* @.file, i64 0, i64 0
  %entered = call zeroext i1 @Zolv_enterCall(i8* %name, i8* %file, i64 5, i64 5)
  call void @Zolv_updateCurrentCallSite(i8* %file, i64 6, i64 5)
  call void @inner()
  call void @Zolv_exitCall()
  ret void
}

define i32 @value_exception_main() {
entry:
  %name = getelementptr [5 x i8], [5 x i8]* @.main, i64 0, i64 0
  %file = getelementptr [15 x i8], [15 x i8]* @.file, i64 0, i64 0
  %entered = call zeroext i1 @Zolv_enterCall(i8* %name, i8* %file, i64 1, i64 1)
  call void @Zolv_updateCurrentCallSite(i8* %file, i64 2, i64 1)
  call void @outer()
  %pending = call i32 @Zolv_hasPendingError()
  call void @Zolv_exitCall()
  %failed = icmp ne i32 %pending, 0
  %result = zext i1 %failed to i32
  ret i32 %result
}
