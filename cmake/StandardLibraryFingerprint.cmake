# Writes the standard library's fingerprint: the SHA-256 of the list of every
# regular file below LIBRARY_ROOT, one line per file with its path relative
# to the root and the SHA-256 of its content, in byte order of the paths.
# Editing, adding, removing or renaming a library file changes it. OUTPUT's
# content changes only when the fingerprint does (it is touched otherwise).
#   cmake -DLIBRARY_ROOT=dir -DOUTPUT=file -P StandardLibraryFingerprint.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${LIBRARY_ROOT}" "${LIBRARY_ROOT}/*")
list(SORT files)
set(listing "")
foreach(file IN LISTS files)
  file(SHA256 "${LIBRARY_ROOT}/${file}" digest)
  string(APPEND listing "${file} ${digest}\n")
endforeach()
string(SHA256 fingerprint "${listing}")
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL "${fingerprint}\n")
  file(WRITE "${OUTPUT}" "${fingerprint}\n")
else()
  file(TOUCH_NOCREATE "${OUTPUT}")
endif()
