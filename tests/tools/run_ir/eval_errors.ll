; The errors eval leaves pending, one after another from one script frame:
; a snippet that does not parse, an unknown identifier, an unknown type's
; constructor, an error raised while the snippet runs, and a null text while
; another error is pending (that error stays; its trace is taken afresh).
; Each trace begins with the eval call.
@.file = private constant [13 x i8] c"eval_site.zv\00"
@.main = private constant [5 x i8] c"main\00"
@.nl = private constant [2 x i8] c"\0A\00"
@.sep = private constant [3 x i8] c": \00"
@.s1 = private constant [8 x i8] c"x = = 1\00"
@.s2 = private constant [12 x i8] c"missing + 1\00"
@.s3 = private constant [6 x i8] c"Foo()\00"
@.s4 = private constant [34 x i8] c"throw ValueException(\22bad value\22)\00"
@.key = private constant [13 x i8] c"KeyException\00"
@.earlier = private constant [14 x i8] c"earlier error\00"
declare zeroext i1 @Zolv_enterCall(i8*, i8*, i64, i64)
declare void @Zolv_exitCall()
declare void @Zolv_updateCurrentCallSite(i8*, i64, i64)
declare i8* @zolv_Application_eval(i8*)
declare void @Zolv_printText(i8*)
declare void @Zolv_raise(i8*, i8*)
declare i8* @Zolv_lastErrorTypeName()
declare i8* @Zolv_lastErrorMessage()
declare i8* @Zolv_lastErrorStackTrace()
declare void @Zolv_clearLastErrorState()

define i32 @eval_errors_main() {
entry:
  %name = getelementptr [5 x i8], [5 x i8]* @.main, i64 0, i64 0
  %file = getelementptr [13 x i8], [13 x i8]* @.file, i64 0, i64 0
  %nl = getelementptr [2 x i8], [2 x i8]* @.nl, i64 0, i64 0
  %sep = getelementptr [3 x i8], [3 x i8]* @.sep, i64 0, i64 0
  %key = getelementptr [13 x i8], [13 x i8]* @.key, i64 0, i64 0
  %earlier = getelementptr [14 x i8], [14 x i8]* @.earlier, i64 0, i64 0
  %entered = call zeroext i1 @Zolv_enterCall(i8* %name, i8* %file, i64 1, i64 1)
  call void @Zolv_updateCurrentCallSite(i8* %file, i64 2, i64 7)
  %snippet1 = getelementptr [8 x i8], [8 x i8]* @.s1, i64 0, i64 0
  %v1 = call i8* @zolv_Application_eval(i8* %snippet1)
  %t1 = call i8* @Zolv_lastErrorTypeName()
  call void @Zolv_printText(i8* %t1)
  call void @Zolv_printText(i8* %sep)
  %m1 = call i8* @Zolv_lastErrorMessage()
  call void @Zolv_printText(i8* %m1)
  call void @Zolv_printText(i8* %nl)
  %k1 = call i8* @Zolv_lastErrorStackTrace()
  call void @Zolv_printText(i8* %k1)
  call void @Zolv_clearLastErrorState()
  call void @Zolv_updateCurrentCallSite(i8* %file, i64 3, i64 7)
  %snippet2 = getelementptr [12 x i8], [12 x i8]* @.s2, i64 0, i64 0
  %v2 = call i8* @zolv_Application_eval(i8* %snippet2)
  %t2 = call i8* @Zolv_lastErrorTypeName()
  call void @Zolv_printText(i8* %t2)
  call void @Zolv_printText(i8* %sep)
  %m2 = call i8* @Zolv_lastErrorMessage()
  call void @Zolv_printText(i8* %m2)
  call void @Zolv_printText(i8* %nl)
  %k2 = call i8* @Zolv_lastErrorStackTrace()
  call void @Zolv_printText(i8* %k2)
  call void @Zolv_clearLastErrorState()
  call void @Zolv_updateCurrentCallSite(i8* %file, i64 4, i64 7)
  %snippet3 = getelementptr [6 x i8], [6 x i8]* @.s3, i64 0, i64 0
  %v3 = call i8* @zolv_Application_eval(i8* %snippet3)
  %t3 = call i8* @Zolv_lastErrorTypeName()
  call void @Zolv_printText(i8* %t3)
  call void @Zolv_printText(i8* %sep)
  %m3 = call i8* @Zolv_lastErrorMessage()
  call void @Zolv_printText(i8* %m3)
  call void @Zolv_printText(i8* %nl)
  %k3 = call i8* @Zolv_lastErrorStackTrace()
  call void @Zolv_printText(i8* %k3)
  call void @Zolv_clearLastErrorState()
  call void @Zolv_updateCurrentCallSite(i8* %file, i64 5, i64 7)
  %snippet4 = getelementptr [34 x i8], [34 x i8]* @.s4, i64 0, i64 0
  %v4 = call i8* @zolv_Application_eval(i8* %snippet4)
  %t4 = call i8* @Zolv_lastErrorTypeName()
  call void @Zolv_printText(i8* %t4)
  call void @Zolv_printText(i8* %sep)
  %m4 = call i8* @Zolv_lastErrorMessage()
  call void @Zolv_printText(i8* %m4)
  call void @Zolv_printText(i8* %nl)
  %k4 = call i8* @Zolv_lastErrorStackTrace()
  call void @Zolv_printText(i8* %k4)
  call void @Zolv_clearLastErrorState()
  call void @Zolv_updateCurrentCallSite(i8* %file, i64 6, i64 7)
  call void @Zolv_raise(i8* %key, i8* %earlier)
  %v5 = call i8* @zolv_Application_eval(i8* null)
  %t5 = call i8* @Zolv_lastErrorTypeName()
  call void @Zolv_printText(i8* %t5)
  call void @Zolv_printText(i8* %sep)
  %m5 = call i8* @Zolv_lastErrorMessage()
  call void @Zolv_printText(i8* %m5)
  call void @Zolv_printText(i8* %nl)
  %k5 = call i8* @Zolv_lastErrorStackTrace()
  call void @Zolv_printText(i8* %k5)
  call void @Zolv_clearLastErrorState()
  call void @Zolv_exitCall()
  ret i32 0
}
