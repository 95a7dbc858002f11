; The raw-buffer protocol of compiled loops: newPrimitiveData with an out-slot
; the code allocates, the elements stored at the kind's width, the list read
; back from the slot and its count committed; then a double list the same
; way, a read through the staging copy, and a refused kind.
@.nl = private constant [2 x i8] c"\0A\00"
@.int = private constant [4 x i8] c"Int\00"
@.double = private constant [7 x i8] c"Double\00"
@.string = private constant [7 x i8] c"String\00"
declare i8* @zolv_collections_ArrayList_newPrimitiveData(i64, i8*, i8**)
declare void @zolv_collections_ArrayList_commitPrimitiveDataSizeFast(i8*, i64)
declare double* @zolv_collections_ArrayList_f64DataPtr(i8*)
declare i8* @zolv_collections_ArrayList_toString(i8*)
declare double @zolv_collections_ArrayList_sumF64Fast(i8*)
declare void @Zolv_printText(i8*)
declare void @Zolv_printDouble(double)
declare i32 @Zolv_hasPendingError()
declare void @Zolv_clearLastErrorState()
declare i8* @Zolv_lastErrorMessage()

define i32 @primitive_data_main() {
entry:
  %nl = getelementptr [2 x i8], [2 x i8]* @.nl, i64 0, i64 0
  %slot = alloca i8*
  %intName = getelementptr [4 x i8], [4 x i8]* @.int, i64 0, i64 0
  %raw = call i8* @zolv_collections_ArrayList_newPrimitiveData(i64 3, i8* %intName, i8** %slot)
  %ints = bitcast i8* %raw to i32*
  %p0 = getelementptr i32, i32* %ints, i64 0
  store i32 1, i32* %p0
  %p1 = getelementptr i32, i32* %ints, i64 1
  store i32 2, i32* %p1
  %p2 = getelementptr i32, i32* %ints, i64 2
  store i32 3, i32* %p2
  %list = load i8*, i8** %slot
  call void @zolv_collections_ArrayList_commitPrimitiveDataSizeFast(i8* %list, i64 3)
  %text = call i8* @zolv_collections_ArrayList_toString(i8* %list)
  call void @Zolv_printText(i8* %text)
  call void @Zolv_printText(i8* %nl)

  %doubleName = getelementptr [7 x i8], [7 x i8]* @.double, i64 0, i64 0
  %rawDoubles = call i8* @zolv_collections_ArrayList_newPrimitiveData(i64 2, i8* %doubleName, i8** %slot)
  %doubles = bitcast i8* %rawDoubles to double*
  %d0 = getelementptr double, double* %doubles, i64 0
  store double 1.5, double* %d0
  %d1 = getelementptr double, double* %doubles, i64 1
  store double 2.0e6, double* %d1
  %dlist = load i8*, i8** %slot
  call void @zolv_collections_ArrayList_commitPrimitiveDataSizeFast(i8* %dlist, i64 2)
  %dtext = call i8* @zolv_collections_ArrayList_toString(i8* %dlist)
  call void @Zolv_printText(i8* %dtext)
  call void @Zolv_printText(i8* %nl)
  %copy = call double* @zolv_collections_ArrayList_f64DataPtr(i8* %dlist)
  %c1 = getelementptr double, double* %copy, i64 1
  %second = load double, double* %c1
  call void @Zolv_printDouble(double %second)
  call void @Zolv_printText(i8* %nl)
  %sum = call double @zolv_collections_ArrayList_sumF64Fast(i8* %dlist)
  call void @Zolv_printDouble(double %sum)
  call void @Zolv_printText(i8* %nl)

  %stringName = getelementptr [7 x i8], [7 x i8]* @.string, i64 0, i64 0
  %refused = call i8* @zolv_collections_ArrayList_newPrimitiveData(i64 2, i8* %stringName, i8** %slot)
  %left = load i8*, i8** %slot
  %rawNull = icmp eq i8* %refused, null
  %slotNull = icmp eq i8* %left, null
  %bothNull = and i1 %rawNull, %slotNull
  br i1 %bothNull, label %report, label %wrong
report:
  %message = call i8* @Zolv_lastErrorMessage()
  call void @Zolv_printText(i8* %message)
  call void @Zolv_printText(i8* %nl)
  call void @Zolv_clearLastErrorState()
  ret i32 0
wrong:
  ret i32 1
}
