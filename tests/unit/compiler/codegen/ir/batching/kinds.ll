; Constructor and property rows; blocks and other functions.
target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

@t = private constant [2 x i8] c"T\00"
@a = private constant [2 x i8] c"a\00"
@b = private constant [2 x i8] c"b\00"

; CHECK: @b = private constant
; A constructor row has null in fields 1, 2 and 5; a property row null in
; fields 3 and 6 and zero in 8 and 9.
; CHECK-NEXT: @__zolv_reflection_descriptors = private unnamed_addr constant [2 x { ptr, ptr, ptr, ptr, ptr, ptr, ptr, i32, i32, i32, i32 }] [{ ptr, ptr, ptr, ptr, ptr, ptr, ptr, i32, i32, i32, i32 } { ptr @t, ptr null, ptr null, ptr @a, ptr @b, ptr null, ptr @t, i32 1, i32 2, i32 3, i32 1 }, { ptr, ptr, ptr, ptr, ptr, ptr, ptr, i32, i32, i32, i32 } { ptr @t, ptr @a, ptr @b, ptr null, ptr @a, ptr @b, ptr null, i32 4, i32 0, i32 0, i32 2 }]

declare void @Reflection_registerConstructorDescriptor(ptr, i32, i32, i32, ptr, ptr, ptr)
declare void @Reflection_registerPropertyDescriptor(ptr, ptr, ptr, i32, ptr, ptr)

; CHECK-LABEL: define void @__zolv_register_types_kinds()
; CHECK-NEXT: call void @Reflection_registerDescriptorBatch(ptr @__zolv_reflection_descriptors, i64 2)
; CHECK-NEXT: ret void
define void @__zolv_register_types_kinds() {
  call void @Reflection_registerConstructorDescriptor(ptr @t, i32 1, i32 2, i32 3, ptr @a, ptr @b, ptr @t)
  call void @Reflection_registerPropertyDescriptor(ptr @t, ptr @a, ptr @b, i32 4, ptr @a, ptr @b)
  ret void
}

; Calls in different blocks are never batched together.
; CHECK-LABEL: define void @__zolv_register_types_blocks()
; CHECK-NEXT: call void @Reflection_registerConstructorDescriptor(
; CHECK-NEXT: br label %next
; CHECK: next:
; CHECK-NEXT: call void @Reflection_registerConstructorDescriptor(
; CHECK-NEXT: ret void
define void @__zolv_register_types_blocks() {
  call void @Reflection_registerConstructorDescriptor(ptr @t, i32 1, i32 2, i32 3, ptr @a, ptr @b, ptr @t)
  br label %next
next:
  call void @Reflection_registerConstructorDescriptor(ptr @t, i32 1, i32 2, i32 3, ptr @a, ptr @b, ptr @t)
  ret void
}

; Other functions keep everything, their foldable instructions included.
; CHECK-LABEL: define void @register_types_elsewhere()
; CHECK-NEXT: %g = getelementptr [2 x i8], ptr @a, i32 0, i32 0
; CHECK-NEXT: call void @Reflection_registerPropertyDescriptor(ptr @t, ptr %g,
; CHECK-NEXT: call void @Reflection_registerPropertyDescriptor(ptr @t,
define void @register_types_elsewhere() {
  %g = getelementptr [2 x i8], ptr @a, i32 0, i32 0
  call void @Reflection_registerPropertyDescriptor(ptr @t, ptr %g, ptr @b, i32 4, ptr @a, ptr @b)
  call void @Reflection_registerPropertyDescriptor(ptr @t, ptr @a, ptr @b, i32 4, ptr @a, ptr @b)
  ret void
}

