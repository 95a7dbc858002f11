; Runs of descriptor calls within one block.
target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

@t = private constant [2 x i8] c"T\00"
@a = private constant [2 x i8] c"a\00"
@b = private constant [2 x i8] c"b\00"

; Globals print first: the tables follow the constants in creation order.
; CHECK: @b = private constant
; CHECK-NEXT: @__zolv_reflection_descriptors = private unnamed_addr constant [3 x { ptr, ptr, ptr, ptr, ptr, ptr, ptr, i32, i32, i32, i32 }] [{ ptr, ptr, ptr, ptr, ptr, ptr, ptr, i32, i32, i32, i32 } { ptr @t, ptr @a, ptr @b, ptr @a, ptr @b, ptr null, ptr @t, i32 1, i32 2, i32 3, i32 0 }, { ptr, ptr, ptr, ptr, ptr, ptr, ptr, i32, i32, i32, i32 } { ptr @t, ptr @a, ptr @b, ptr @a, ptr @b, ptr null, ptr @t, i32 4, i32 5, i32 6, i32 0 }, { ptr, ptr, ptr, ptr, ptr, ptr, ptr, i32, i32, i32, i32 } { ptr @t, ptr @b, ptr @b, ptr @a, ptr @b, ptr null, ptr @t, i32 7, i32 8, i32 9, i32 0 }]
; CHECK-NEXT: @__zolv_reflection_descriptors.1 = private unnamed_addr constant [2 x
; CHECK-NEXT: @__zolv_reflection_descriptors.2 = private unnamed_addr constant [2 x

declare void @Reflection_registerMethodDescriptor(ptr, ptr, ptr, i32, i32, i32, ptr, ptr, ptr, ptr)
declare void @other()

; A single call stays as it is.
; CHECK-LABEL: define void @__zolv_register_types_single()
; CHECK-NEXT: call void @Reflection_registerMethodDescriptor(ptr @t,
; CHECK-NEXT: ret void
define void @__zolv_register_types_single() {
  call void @Reflection_registerMethodDescriptor(ptr @t, ptr @a, ptr @b, i32 1, i32 2, i32 3, ptr @a, ptr @b, ptr null, ptr @t)
  ret void
}

; Three calls, with a foldable getelementptr between them, become one table.
; CHECK-LABEL: define void @__zolv_register_types_three()
; CHECK-NEXT: call void @Reflection_registerDescriptorBatch(ptr @__zolv_reflection_descriptors, i64 3) #[[NOUNWIND:[0-9]+]]
; CHECK-NEXT: ret void
define void @__zolv_register_types_three() {
  call void @Reflection_registerMethodDescriptor(ptr @t, ptr @a, ptr @b, i32 1, i32 2, i32 3, ptr @a, ptr @b, ptr null, ptr @t)
  %g = getelementptr [2 x i8], ptr @a, i32 0, i32 0
  call void @Reflection_registerMethodDescriptor(ptr @t, ptr %g, ptr @b, i32 4, i32 5, i32 6, ptr @a, ptr @b, ptr null, ptr @t)
  call void @Reflection_registerMethodDescriptor(ptr @t, ptr @b, ptr @b, i32 7, i32 8, i32 9, ptr @a, ptr @b, ptr null, ptr @t)
  ret void
}

; Any other call, a non-constant argument, a tail call or a wrong argument
; count ends a run; the calls after it start a new one.
; CHECK-LABEL: define void @__zolv_register_types_split(ptr %x)
; CHECK-NEXT: call void @Reflection_registerDescriptorBatch(ptr @__zolv_reflection_descriptors.1, i64 2)
; CHECK-NEXT: call void @other()
; CHECK-NEXT: call void @Reflection_registerDescriptorBatch(ptr @__zolv_reflection_descriptors.2, i64 2)
; CHECK-NEXT: call void @Reflection_registerMethodDescriptor(ptr %x,
; CHECK-NEXT: call void @Reflection_registerMethodDescriptor(ptr @t,
; CHECK-NEXT: tail call void @Reflection_registerMethodDescriptor(ptr @t,
; CHECK-NEXT: call void @Reflection_registerMethodDescriptor(ptr @t, ptr @a)
; CHECK-NEXT: ret void
define void @__zolv_register_types_split(ptr %x) {
  call void @Reflection_registerMethodDescriptor(ptr @t, ptr @a, ptr @b, i32 1, i32 2, i32 3, ptr @a, ptr @b, ptr null, ptr @t)
  call void @Reflection_registerMethodDescriptor(ptr @t, ptr @a, ptr @b, i32 1, i32 2, i32 3, ptr @a, ptr @b, ptr null, ptr @t)
  call void @other()
  call void @Reflection_registerMethodDescriptor(ptr @t, ptr @a, ptr @b, i32 1, i32 2, i32 3, ptr @a, ptr @b, ptr null, ptr @t)
  call void @Reflection_registerMethodDescriptor(ptr @t, ptr @a, ptr @b, i32 1, i32 2, i32 3, ptr @a, ptr @b, ptr null, ptr @t)
  call void @Reflection_registerMethodDescriptor(ptr %x, ptr @a, ptr @b, i32 1, i32 2, i32 3, ptr @a, ptr @b, ptr null, ptr @t)
  call void @Reflection_registerMethodDescriptor(ptr @t, ptr @a, ptr @b, i32 1, i32 2, i32 3, ptr @a, ptr @b, ptr null, ptr @t)
  tail call void @Reflection_registerMethodDescriptor(ptr @t, ptr @a, ptr @b, i32 1, i32 2, i32 3, ptr @a, ptr @b, ptr null, ptr @t)
  call void @Reflection_registerMethodDescriptor(ptr @t, ptr @a)
  ret void
}

; CHECK: declare void @Reflection_registerDescriptorBatch(ptr, i64)
; CHECK: attributes #[[NOUNWIND]] = { nounwind }
