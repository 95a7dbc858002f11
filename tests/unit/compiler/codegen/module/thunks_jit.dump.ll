; Thunks called with argument lists built at run time: a default completes a
; short list, a full list is taken as given, a variadic tail is packed, and a
; missing or wrongly typed argument leaves its error pending: the thunk
; returns null and the method does not run.
;format fResult "%s -> %lld\n"
;format fFailed "%s -> null %d %s\n"
;format kValue "_value"
;format kInt "Int"
;format kDefault "add(5)"
;format kFull "add(5, 7)"
;format kMissing "add()"
;format kCast "add('x')"
;format kVariadic "first(1, 2, 3)"
;format kText "x"
;format kGauge "thunks_jit$Gauge"
;format fSignal "level = %.1f, notified %d\n"
;format kBindingRef "zolv.binding.BindingRef"
;format kTarget "_target"
;format kMember "_member"
;format kLevel "level"
;format kAbsent "absentMethod"
declare i32 @printf(i8*, ...)
declare i32 @fflush(i8*)
declare i8* @zolv_collections_ArrayList_literal0()
declare void @zolv_collections_ArrayList_add(i8*, i8*)
declare i8* @Zolv_boxIntegerAs(i64, i8*)
declare i64 @Zolv_getField_i64(i8*, i8*)
declare i32 @Zolv_hasPendingError()
declare i8* @Zolv_lastErrorTypeName()
declare void @Zolv_clearLastErrorState()
declare i8* @Zolv_stringDuplicate(i8*)
declare i8* @Zolv_allocObject(i8*)
declare void @Zolv_setField_ptr(i8*, i8*, i8*)
declare void @zolv_binding_Binding_watchRaw(i8*, i8*)

; Sets the level, then shows what the getter reads and whether the setter
; notified (the watching callback names a method the gauge lacks, so a
; notification leaves its error pending).
define void @setLevel(i8* %gauge, double %value) {
entry:
  call void @"__zolv_propset_thunks_jit$Gauge_level"(i8* %gauge, double %value)
  %notified = call i32 @Zolv_hasPendingError()
  call void @Zolv_clearLastErrorState()
  %now = call double @"__zolv_propget_thunks_jit$Gauge_level"(i8* %gauge)
  call i32 (i8*, ...) @printf(i8* FMT(fSignal), double %now, i32 %notified)
  call i32 @fflush(i8* null)
  ret void
}

define void @show(i8* %label, i8* %result) {
entry:
  %failed = icmp eq i8* %result, null
  br i1 %failed, label %null_result, label %value
value:
  %n = call i64 @Zolv_getField_i64(i8* %result, i8* FMT(kValue))
  call i32 (i8*, ...) @printf(i8* FMT(fResult), i8* %label, i64 %n)
  br label %done
null_result:
  %pending = call i32 @Zolv_hasPendingError()
  %type = call i8* @Zolv_lastErrorTypeName()
  call i32 (i8*, ...) @printf(i8* FMT(fFailed), i8* %label, i32 %pending, i8* %type)
  call void @Zolv_clearLastErrorState()
  br label %done
done:
  call i32 @fflush(i8* null)
  ret void
}

; A BindingRef to a member of an object.
define i8* @reference(i8* %target, i8* %member) {
entry:
  %ref = call i8* @Zolv_allocObject(i8* FMT(kBindingRef))
  call void @Zolv_setField_ptr(i8* %ref, i8* FMT(kTarget), i8* %target)
  %name = call i8* @Zolv_stringDuplicate(i8* %member)
  call void @Zolv_setField_ptr(i8* %ref, i8* FMT(kMember), i8* %name)
  ret i8* %ref
}

define i8* @int(i64 %n) {
entry:
  %boxed = call i8* @Zolv_boxIntegerAs(i64 %n, i8* FMT(kInt))
  ret i8* %boxed
}

define i32 @unit_dump() {
entry:
  call void @__zolv_register_types_{ID}()
  %five = call i8* @int(i64 5)
  %seven = call i8* @int(i64 7)
  %short = call i8* @zolv_collections_ArrayList_literal0()
  call void @zolv_collections_ArrayList_add(i8* %short, i8* %five)
  %r1 = call i8* @"__zolv_dyninvoke_thunks_jit$Calc_add__sig_Int_Int"(i8* null, i8* %short)
  call void @show(i8* FMT(kDefault), i8* %r1)
  %full = call i8* @zolv_collections_ArrayList_literal0()
  call void @zolv_collections_ArrayList_add(i8* %full, i8* %five)
  call void @zolv_collections_ArrayList_add(i8* %full, i8* %seven)
  %r2 = call i8* @"__zolv_dyninvoke_thunks_jit$Calc_add__sig_Int_Int"(i8* null, i8* %full)
  call void @show(i8* FMT(kFull), i8* %r2)
  %empty = call i8* @zolv_collections_ArrayList_literal0()
  %r3 = call i8* @"__zolv_dyninvoke_thunks_jit$Calc_add__sig_Int_Int"(i8* null, i8* %empty)
  call void @show(i8* FMT(kMissing), i8* %r3)
  %text = call i8* @Zolv_stringDuplicate(i8* FMT(kText))
  %wrong = call i8* @zolv_collections_ArrayList_literal0()
  call void @zolv_collections_ArrayList_add(i8* %wrong, i8* %text)
  %r4 = call i8* @"__zolv_dyninvoke_thunks_jit$Calc_add__sig_Int_Int"(i8* null, i8* %wrong)
  call void @show(i8* FMT(kCast), i8* %r4)
  %three = call i8* @int(i64 3)
  %one = call i8* @int(i64 1)
  %two = call i8* @int(i64 2)
  %many = call i8* @zolv_collections_ArrayList_literal0()
  call void @zolv_collections_ArrayList_add(i8* %many, i8* %one)
  call void @zolv_collections_ArrayList_add(i8* %many, i8* %two)
  call void @zolv_collections_ArrayList_add(i8* %many, i8* %three)
  %r5 = call i8* @"__zolv_dyninvoke_thunks_jit$Calc_first__sig_Int_zolv_collections_ArrayList_Int_"(i8* null, i8* %many)
  call void @show(i8* FMT(kVariadic), i8* %r5)
  ; A signal setter always stores; it notifies only on a change, to or from
  ; NaN included.
  %gauge = call i8* @Zolv_allocObject(i8* FMT(kGauge))
  %watched = call i8* @reference(i8* %gauge, i8* FMT(kLevel))
  %callback = call i8* @reference(i8* %gauge, i8* FMT(kAbsent))
  call void @zolv_binding_Binding_watchRaw(i8* %watched, i8* %callback)
  call void @setLevel(i8* %gauge, double 1.5)
  call void @setLevel(i8* %gauge, double 1.5)
  call void @setLevel(i8* %gauge, double 0x7FF8000000000000)
  call void @setLevel(i8* %gauge, double 0x7FF8000000000000)
  call void @setLevel(i8* %gauge, double 2.5)
  call void @setLevel(i8* %gauge, double -0.0)
  call void @setLevel(i8* %gauge, double 0.0)
  ret i32 0
}
