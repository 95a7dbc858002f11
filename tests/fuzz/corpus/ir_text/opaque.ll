declare void @Zolv_gcRegisterJitRootSlot(i8**)

define void @g() {
  %a = alloca i64, i64 %n
  store ptr %v, ptr @global_b
  store atomic ptr %v, ptr %s seq_cst, align 8
}