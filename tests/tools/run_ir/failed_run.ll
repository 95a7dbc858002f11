; A non-zero entry with nothing pending is the generic script failure.
define i32 @failed_run_main() {
entry:
  ret i32 3
}
