; A script frame binds x = 41 as a call local and evaluates "x + 1": the
; snippet reads the caller's variable and its value, boxed, prints as 42.
@.file = private constant [13 x i8] c"eval_site.zv\00"
@.main = private constant [5 x i8] c"main\00"
@.x = private constant [2 x i8] c"x\00"
@.int = private constant [4 x i8] c"Int\00"
@.snippet = private constant [6 x i8] c"x + 1\00"
@.nl = private constant [2 x i8] c"\0A\00"
declare zeroext i1 @Zolv_enterCall(i8*, i8*, i64, i64)
declare void @Zolv_exitCall()
declare void @Zolv_updateCurrentCallSite(i8*, i64, i64)
declare void @Zolv_bindCallLocal_i64(i8*, i8*, i32, i64)
declare i8* @zolv_Application_eval(i8*)
declare void @Zolv_printObject(i8*)
declare void @Zolv_printText(i8*)

define i32 @eval_locals_main() {
entry:
  %name = getelementptr [5 x i8], [5 x i8]* @.main, i64 0, i64 0
  %file = getelementptr [13 x i8], [13 x i8]* @.file, i64 0, i64 0
  %x = getelementptr [2 x i8], [2 x i8]* @.x, i64 0, i64 0
  %int = getelementptr [4 x i8], [4 x i8]* @.int, i64 0, i64 0
  %snippet = getelementptr [6 x i8], [6 x i8]* @.snippet, i64 0, i64 0
  %nl = getelementptr [2 x i8], [2 x i8]* @.nl, i64 0, i64 0
  %entered = call zeroext i1 @Zolv_enterCall(i8* %name, i8* %file, i64 1, i64 1)
  call void @Zolv_bindCallLocal_i64(i8* %x, i8* %int, i32 0, i64 41)
  call void @Zolv_updateCurrentCallSite(i8* %file, i64 4, i64 7)
  %value = call i8* @zolv_Application_eval(i8* %snippet)
  call void @Zolv_printObject(i8* %value)
  call void @Zolv_printText(i8* %nl)
  call void @Zolv_exitCall()
  ret i32 0
}
