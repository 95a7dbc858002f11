# cmake -DARCHIVER=ar -DSCRIPT=file.mri -P MergeArchives.cmake: runs the
# archiver's MRI script (CREATE, ADDLIB, SAVE), which merges static libraries
# into one without extracting their members.
execute_process(COMMAND "${ARCHIVER}" -M INPUT_FILE "${SCRIPT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "merging archives with ${SCRIPT} failed: ${result}")
endif()
