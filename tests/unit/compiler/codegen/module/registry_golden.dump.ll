; The registry dump: every type with its annotations, constructors, methods,
; properties and fields, then one static field.
;format fType "type %s full %s super %s %d\n"
;format fAnnotation "  annotation %s\n"
;format fConstructor "  constructor %d flags %d [%d,%d]\n"
;format fMethod "  method %s %s flags %d %d:\n"
;format fParameter "    %s as %s\n"
;format fProperty "  property %s as %s flags %d"
;format fField "  field %s as %s flags %d"
;format fEnd "\n"
;format fStatic "static %s.%s = %lld\n"
;format kSquare "registry_golden$Square"
;format kCount "count"
declare i32 @printf(i8*, ...)
declare i64 @Zolv_getStaticField_i64(i8*, i8*)
declare i32 @fflush(i8*)
declare i32 @TypeLoader_getTypeCount()
declare i8* @TypeLoader_getTypeName(i32)
declare i8* @TypeLoader_getTypeFullName(i32)
declare i8* @TypeLoader_getTypeSuperName(i32)
declare i32 @TypeLoader_getTypeFlags(i32)
declare i32 @TypeLoader_getTypeAnnotationCount(i8*)
declare i8* @TypeLoader_getTypeAnnotationName(i8*, i32)
declare i32 @TypeLoader_getConstructorCount(i8*)
declare i32 @TypeLoader_getConstructorFlags(i8*, i32)
declare i32 @TypeLoader_getConstructorMinArity(i8*, i32)
declare i32 @TypeLoader_getConstructorMaxArity(i8*, i32)
declare i32 @TypeLoader_getConstructorParameterCount(i8*, i32)
declare i8* @TypeLoader_getConstructorParameterName(i8*, i32, i32)
declare i8* @TypeLoader_getConstructorParameterType(i8*, i32, i32)
declare i32 @TypeLoader_getMethodCount(i8*)
declare i8* @TypeLoader_getMethodName(i8*, i32)
declare i8* @TypeLoader_getMethodReturnType(i8*, i32)
declare i32 @TypeLoader_getMethodFlags(i8*, i32)
declare i32 @TypeLoader_getMethodParameterCountAt(i8*, i32)
declare i8* @TypeLoader_getMethodParameterNameAt(i8*, i32, i32)
declare i8* @TypeLoader_getMethodParameterTypeAt(i8*, i32, i32)
declare i32 @TypeLoader_getPropertyCount(i8*)
declare i8* @TypeLoader_getPropertyName(i8*, i32)
declare i8* @TypeLoader_getPropertyType(i8*, i32)
declare i32 @TypeLoader_getPropertyFlags(i8*, i32)
declare i32 @TypeLoader_getAttributeCount(i8*)
declare i8* @TypeLoader_getAttributeName(i8*, i32)
declare i8* @TypeLoader_getAttributeType(i8*, i32)
declare i32 @TypeLoader_getAttributeFlags(i8*, i32)


define i32 @unit_dump() {
entry:
  call void @__zolv_register_types_{ID}()
  %types = call i32 @TypeLoader_getTypeCount()
  br label %type_loop
type_loop:
  %t = phi i32 [0, %entry], [%t_next, %fields_done]
  %t_more = icmp slt i32 %t, %types
  br i1 %t_more, label %type_body, label %done
type_body:
  %name = call i8* @TypeLoader_getTypeName(i32 %t)
  %full = call i8* @TypeLoader_getTypeFullName(i32 %t)
  %super = call i8* @TypeLoader_getTypeSuperName(i32 %t)
  %flags = call i32 @TypeLoader_getTypeFlags(i32 %t)
  call i32 (i8*, ...) @printf(i8* FMT(fType), i8* %name, i8* %full, i8* %super, i32 %flags)
  %annotations = call i32 @TypeLoader_getTypeAnnotationCount(i8* %name)
  br label %annotation_loop
annotation_loop:
  %a = phi i32 [0, %type_body], [%a_next, %annotation_body]
  %a_more = icmp slt i32 %a, %annotations
  br i1 %a_more, label %annotation_body, label %annotations_done
annotation_body:
  %a_name = call i8* @TypeLoader_getTypeAnnotationName(i8* %name, i32 %a)
  call i32 (i8*, ...) @printf(i8* FMT(fAnnotation), i8* %a_name)
  %a_next = add i32 %a, 1
  br label %annotation_loop
annotations_done:
  %constructors = call i32 @TypeLoader_getConstructorCount(i8* %name)
  br label %constructor_loop
constructor_loop:
  %c = phi i32 [0, %annotations_done], [%c_next, %constructor_parameters_done]
  %c_more = icmp slt i32 %c, %constructors
  br i1 %c_more, label %constructor_body, label %constructors_done
constructor_body:
  %c_flags = call i32 @TypeLoader_getConstructorFlags(i8* %name, i32 %c)
  %c_min = call i32 @TypeLoader_getConstructorMinArity(i8* %name, i32 %c)
  %c_max = call i32 @TypeLoader_getConstructorMaxArity(i8* %name, i32 %c)
  call i32 (i8*, ...) @printf(i8* FMT(fConstructor), i32 %c, i32 %c_flags, i32 %c_min, i32 %c_max)
  %c_parameters = call i32 @TypeLoader_getConstructorParameterCount(i8* %name, i32 %c)
  br label %constructor_parameter_loop
constructor_parameter_loop:
  %cp = phi i32 [0, %constructor_body], [%cp_next, %constructor_parameter_body]
  %cp_more = icmp slt i32 %cp, %c_parameters
  br i1 %cp_more, label %constructor_parameter_body, label %constructor_parameters_done
constructor_parameter_body:
  %cp_name = call i8* @TypeLoader_getConstructorParameterName(i8* %name, i32 %c, i32 %cp)
  %cp_type = call i8* @TypeLoader_getConstructorParameterType(i8* %name, i32 %c, i32 %cp)
  call i32 (i8*, ...) @printf(i8* FMT(fParameter), i8* %cp_name, i8* %cp_type)
  %cp_next = add i32 %cp, 1
  br label %constructor_parameter_loop
constructor_parameters_done:
  %c_next = add i32 %c, 1
  br label %constructor_loop
constructors_done:
  %methods = call i32 @TypeLoader_getMethodCount(i8* %name)
  br label %method_loop
method_loop:
  %m = phi i32 [0, %constructors_done], [%m_next, %method_parameters_done]
  %m_more = icmp slt i32 %m, %methods
  br i1 %m_more, label %method_body, label %methods_done
method_body:
  %m_name = call i8* @TypeLoader_getMethodName(i8* %name, i32 %m)
  %m_return = call i8* @TypeLoader_getMethodReturnType(i8* %name, i32 %m)
  %m_flags = call i32 @TypeLoader_getMethodFlags(i8* %name, i32 %m)
  %m_parameters = call i32 @TypeLoader_getMethodParameterCountAt(i8* %name, i32 %m)
  call i32 (i8*, ...) @printf(i8* FMT(fMethod), i8* %m_name, i8* %m_return, i32 %m_flags, i32 %m_parameters)
  br label %method_parameter_loop
method_parameter_loop:
  %mp = phi i32 [0, %method_body], [%mp_next, %method_parameter_body]
  %mp_more = icmp slt i32 %mp, %m_parameters
  br i1 %mp_more, label %method_parameter_body, label %method_parameters_done
method_parameter_body:
  %mp_name = call i8* @TypeLoader_getMethodParameterNameAt(i8* %name, i32 %m, i32 %mp)
  %mp_type = call i8* @TypeLoader_getMethodParameterTypeAt(i8* %name, i32 %m, i32 %mp)
  call i32 (i8*, ...) @printf(i8* FMT(fParameter), i8* %mp_name, i8* %mp_type)
  %mp_next = add i32 %mp, 1
  br label %method_parameter_loop
method_parameters_done:
  %m_next = add i32 %m, 1
  br label %method_loop
methods_done:
  %properties = call i32 @TypeLoader_getPropertyCount(i8* %name)
  br label %property_loop
property_loop:
  %p = phi i32 [0, %methods_done], [%p_next, %property_body]
  %p_more = icmp slt i32 %p, %properties
  br i1 %p_more, label %property_body, label %properties_done
property_body:
  %p_name = call i8* @TypeLoader_getPropertyName(i8* %name, i32 %p)
  %p_type = call i8* @TypeLoader_getPropertyType(i8* %name, i32 %p)
  %p_flags = call i32 @TypeLoader_getPropertyFlags(i8* %name, i32 %p)
  call i32 (i8*, ...) @printf(i8* FMT(fProperty), i8* %p_name, i8* %p_type, i32 %p_flags)
  call i32 (i8*, ...) @printf(i8* FMT(fEnd))
  %p_next = add i32 %p, 1
  br label %property_loop
properties_done:
  %fields = call i32 @TypeLoader_getAttributeCount(i8* %name)
  br label %field_loop
field_loop:
  %f = phi i32 [0, %properties_done], [%f_next, %field_body]
  %f_more = icmp slt i32 %f, %fields
  br i1 %f_more, label %field_body, label %fields_done
field_body:
  %f_name = call i8* @TypeLoader_getAttributeName(i8* %name, i32 %f)
  %f_type = call i8* @TypeLoader_getAttributeType(i8* %name, i32 %f)
  %f_flags = call i32 @TypeLoader_getAttributeFlags(i8* %name, i32 %f)
  call i32 (i8*, ...) @printf(i8* FMT(fField), i8* %f_name, i8* %f_type, i32 %f_flags)
  call i32 (i8*, ...) @printf(i8* FMT(fEnd))
  %f_next = add i32 %f, 1
  br label %field_loop
fields_done:
  %t_next = add i32 %t, 1
  br label %type_loop
done:
  %count = call i64 @Zolv_getStaticField_i64(i8* FMT(kSquare), i8* FMT(kCount))
  call i32 (i8*, ...) @printf(i8* FMT(fStatic), i8* FMT(kSquare), i8* FMT(kCount), i64 %count)
  call i32 @fflush(i8* null)
  ret i32 0
}
