; A refused collection operation in a script frame: indexing past the end of
; a three-element list raises IndexException, the frame returns on the
; pending flag, and the run ends with exit code 1 and a trace naming the
; script line.
@.file = private constant [17 x i8] c"/srv/indexing.zv\00"
@.main = private constant [5 x i8] c"main\00"
@.never = private constant [7 x i8] c"never\0A\00"
declare zeroext i1 @Zolv_enterCall(i8*, i8*, i64, i64)
declare void @Zolv_exitCall()
declare void @Zolv_updateCurrentCallSite(i8*, i64, i64)
declare i8* @zolv_collections_ArrayList_intLiteral(i64, ...)
declare i8* @zolv_collections_ArrayList_operator_index(i8*, i64)
declare i32* @Zolv_pendingErrorFlagAddress() nounwind readnone
declare void @Zolv_printText(i8*)

define i32 @collection_errors_main() {
entry:
  %flag = call i32* @Zolv_pendingErrorFlagAddress()
  %name = getelementptr [5 x i8], [5 x i8]* @.main, i64 0, i64 0
  %file = getelementptr [17 x i8], [17 x i8]* @.file, i64 0, i64 0
  %entered = call zeroext i1 @Zolv_enterCall(i8* %name, i8* %file, i64 1, i64 1)
  call void @Zolv_updateCurrentCallSite(i8* %file, i64 3, i64 7)
  %list = call i8* (i64, ...) @zolv_collections_ArrayList_intLiteral(i64 3, i64 1, i64 2, i64 3)
  %element = call i8* @zolv_collections_ArrayList_operator_index(i8* %list, i64 3)
  %pending = load i32, i32* %flag
  %failed = icmp ne i32 %pending, 0
  br i1 %failed, label %fail, label %go
go:
  %never = getelementptr [7 x i8], [7 x i8]* @.never, i64 0, i64 0
  call void @Zolv_printText(i8* %never)
  call void @Zolv_exitCall()
  ret i32 0
fail:
  call void @Zolv_exitCall()
  ret i32 1
}
