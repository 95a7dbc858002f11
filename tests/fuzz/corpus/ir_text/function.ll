target triple = "x86_64-pc-linux-gnu"

@global_a = global i8* null

define i64 @f(i8* %__zolv_arg_x) nounwind {
entry:
    %t0 = alloca i8*
    store i8* %__zolv_arg_x, i8** %t0
    store i8* %__zolv_arg_x, i8** @global_a
    %t1 = getelementptr [3 x i8], [3 x i8]* @.str0, i32 0, i32 0
    %t2 = call i8* @Zolv_typeByName(i8* %t1)
    %t3 = call i1 @__zolv_m_zolv_collections_ArrayList__T_Int_operator_in(i8* %t2, i8* %t2)
    call void @__zolv_ctor_Point(i8* %t2)
    ret i64 0
}

@.str0 = internal constant [3 x i8] c"ab\00"
