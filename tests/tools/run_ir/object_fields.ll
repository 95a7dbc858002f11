; An object with fields: allocated by class name, fields set and read back by
; name in the generator's shape (i8* values, pending-flag test after calls).
@.class = private constant [6 x i8] c"Point\00"
@.x = private constant [2 x i8] c"x\00"
@.y = private constant [2 x i8] c"y\00"
@.label = private constant [6 x i8] c"label\00"
@.origin = private constant [7 x i8] c"origin\00"
@.format = private constant [15 x i8] c"x=%lld y=%lld\0A\00"
@.labelFormat = private constant [10 x i8] c"label=%s\0A\00"
declare i8* @Zolv_allocObject(i8*)
declare void @Zolv_setField_i64(i8*, i8*, i64)
declare i64 @Zolv_getField_i64(i8*, i8*)
declare void @Zolv_setField_ptr(i8*, i8*, i8*)
declare i8* @Zolv_getField_ptr(i8*, i8*)
declare i32* @Zolv_pendingErrorFlagAddress() nounwind readnone
declare i32 @printf(i8*, ...)

define i32 @object_fields_main() {
entry:
  %flag = call i32* @Zolv_pendingErrorFlagAddress()
  %class = getelementptr [6 x i8], [6 x i8]* @.class, i64 0, i64 0
  %point = call i8* @Zolv_allocObject(i8* %class)
  %x = getelementptr [2 x i8], [2 x i8]* @.x, i64 0, i64 0
  %y = getelementptr [2 x i8], [2 x i8]* @.y, i64 0, i64 0
  %label = getelementptr [6 x i8], [6 x i8]* @.label, i64 0, i64 0
  %origin = getelementptr [7 x i8], [7 x i8]* @.origin, i64 0, i64 0
  call void @Zolv_setField_i64(i8* %point, i8* %x, i64 3)
  call void @Zolv_setField_i64(i8* %point, i8* %y, i64 -4)
  call void @Zolv_setField_ptr(i8* %point, i8* %label, i8* %origin)
  call void @Zolv_setField_i64(i8* %point, i8* %x, i64 7)
  %pending = load i32, i32* %flag
  %failed = icmp ne i32 %pending, 0
  br i1 %failed, label %fail, label %read
read:
  %xv = call i64 @Zolv_getField_i64(i8* %point, i8* %x)
  %yv = call i64 @Zolv_getField_i64(i8* %point, i8* %y)
  %lv = call i8* @Zolv_getField_ptr(i8* %point, i8* %label)
  %format = getelementptr [15 x i8], [15 x i8]* @.format, i64 0, i64 0
  call i32 (i8*, ...) @printf(i8* %format, i64 %xv, i64 %yv)
  %labelFormat = getelementptr [10 x i8], [10 x i8]* @.labelFormat, i64 0, i64 0
  call i32 (i8*, ...) @printf(i8* %labelFormat, i8* %lv)
  ret i32 0
fail:
  ret i32 1
}
