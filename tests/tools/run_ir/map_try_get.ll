; tryGet's out slot as generated code passes it: a slot the code allocates,
; holding a stale value before each call. A found key writes its value; an
; absent key, a null key and a null map all write null.
@.nl = private constant [2 x i8] c"\0A\00"
@.class = private constant [8 x i8] c"HashMap\00"
@.key = private constant [4 x i8] c"key\00"
@.other = private constant [6 x i8] c"other\00"
@.found = private constant [7 x i8] c"found \00"
@.missing = private constant [9 x i8] c"missing \00"
@.null = private constant [5 x i8] c"null\00"
@.stale = private constant [6 x i8] c"stale\00"
declare i8* @Zolv_allocObject(i8*)
declare i8* @Zolv_boxInt(i64)
declare void @zolv_collections_Map_put(i8*, i8*, i8*)
declare zeroext i1 @zolv_collections_Map_tryGet(i8*, i8*, i8**)
declare void @Zolv_printText(i8*)
declare void @Zolv_printObject(i8*)

define void @probe(i8* %map, i8* %key) {
entry:
  %nl = getelementptr [2 x i8], [2 x i8]* @.nl, i64 0, i64 0
  %slot = alloca i8*
  %stale = getelementptr [6 x i8], [6 x i8]* @.stale, i64 0, i64 0
  store i8* %stale, i8** %slot
  %found = call zeroext i1 @zolv_collections_Map_tryGet(i8* %map, i8* %key, i8** %slot)
  %value = load i8*, i8** %slot
  br i1 %found, label %yes, label %no
yes:
  %yesText = getelementptr [7 x i8], [7 x i8]* @.found, i64 0, i64 0
  call void @Zolv_printText(i8* %yesText)
  br label %show
no:
  %noText = getelementptr [9 x i8], [9 x i8]* @.missing, i64 0, i64 0
  call void @Zolv_printText(i8* %noText)
  br label %show
show:
  call void @Zolv_printObject(i8* %value)
  call void @Zolv_printText(i8* %nl)
  ret void
}

define i32 @map_try_get_main() {
entry:
  %class = getelementptr [8 x i8], [8 x i8]* @.class, i64 0, i64 0
  %map = call i8* @Zolv_allocObject(i8* %class)
  %key = getelementptr [4 x i8], [4 x i8]* @.key, i64 0, i64 0
  %other = getelementptr [6 x i8], [6 x i8]* @.other, i64 0, i64 0
  %value = call i8* @Zolv_boxInt(i64 42)
  call void @zolv_collections_Map_put(i8* %map, i8* %key, i8* %value)
  call void @probe(i8* %map, i8* %key)
  call void @probe(i8* %map, i8* %other)
  call void @probe(i8* %map, i8* null)
  call void @probe(i8* null, i8* %key)
  ret i32 0
}
