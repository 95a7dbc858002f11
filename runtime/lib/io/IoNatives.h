// The natives of the io package (paths, whole files, folders, streams, open
// writers, console text, JSON) and of the two library classes that use them
// (the document index store's atomic replacement, the test reporter's
// terminal width). Generated code calls them by these names; each raises its
// errors as pending runtime errors and answers false, 0, null or the empty
// text then.
#pragma once

#include <cstdint>

extern "C" {
// zolv.io.Path: texts.
char *zolv_io_Path__cwdPath();
void *zolv_io_Path__rootStringsNative();
char *zolv_io_Path__pathKindPath(const char *path);
char *zolv_io_Path__normalizePath(const char *path);
char *zolv_io_Path__absolutePath(const char *path);
char *zolv_io_Path__relativizePath(const char *path, const char *base);
char *zolv_io_Path__parentPath(const char *path);
char *zolv_io_Path__resolvePath(const char *base, const char *other);
char *zolv_io_Path__pathName(const char *path);
char *zolv_io_Path__pathExtension(const char *path);
// zolv.io.Path: queries and getters of an object.
bool zolv_io_Path__exists(void *path);
bool zolv_io_Path__isRegular(void *path);
bool zolv_io_Path__isDirectory(void *path);
bool zolv_io_Path__isSymlink(void *path);
bool zolv_io_Path__isAbsolute(void *path);
bool zolv_io_Path__isNormalized(void *path);
std::int64_t zolv_io_Path__lastModified(void *path);
std::int64_t zolv_io_Path__size(void *path);
char *zolv_io_Path_name(void *path);
char *zolv_io_Path_extension(void *path);
void *__zolv_propget_zolv_io_Path_cwd();
// zolv.io.Path: new Path objects.
void *zolv_io_Path_normalize(void *path);
void *zolv_io_Path_toAbsolute(void *path);
void *zolv_io_Path_parent(void *path);
void *zolv_io_Path_relativize(void *path, void *other);
// other: a Path object or a runtime string.
void *zolv_io_Path_resolve(void *path, void *other);
// zolv.io.Path: the disk.
void zolv_io_Path_rename(void *path, const char *newName);
void zolv_io_Path_remove(void *path);
void zolv_io_FilePath_touch(void *path);

// Whole files and folders.
bool zolv_io_Files__writeBytesPath(const char *path, void *bytes);
bool zolv_io_Files__writeBytesWithPrefixPath(const char *path, const char *prefix, void *bytes);
void *zolv_io_FolderPath__listNamesNative(const char *path);
void zolv_io_FolderPath__mkdirNative(const char *path);
void zolv_io_FolderPath__mkdirsNative(const char *path);
void zolv_io_FolderPath__removeAllNative(const char *path);
void zolv_data_internal_DocumentIndexStore__writeAtomic(const char *path, const char *content);
char *zolv_io_toml_TOML__readStrictPath(const char *path);

// Streams, readers and writers by path.
bool zolv_io_FileInputStream__existsPath(const char *path);
bool zolv_io_FileInputStream__isRegularPath(const char *path);
std::int64_t zolv_io_FileInputStream__sizePath(const char *path);
std::int64_t zolv_io_FileInputStream__readBytesPath(const char *path, std::int64_t offset, void *target,
                                                    std::int64_t count);
char *zolv_io_FileInputStream__readTextFromOffsetPath(const char *path, std::int64_t offset);
bool zolv_io_FileOutputStream__appendBytesPath(const char *path, void *bytes);
char *zolv_io_FileReader__readAllTextPath(const char *path);
char *zolv_io_FileReader__readPrefixPath(const char *path, std::int64_t maximum);
bool zolv_io_FileWriter__appendPath(const char *path, const char *text);
bool zolv_io_FileWriter__truncatePath(const char *path);
bool zolv_io_FileWriter__writePath(const char *path, const char *text);
// Writers held open behind a handle (from 1; 0 means none was opened).
std::int64_t zolv_io_FileWriter__openPath(const char *path, std::int64_t append);
void zolv_io_FileWriter__writeHandle(std::int64_t handle, const char *text);
void zolv_io_FileWriter__flushHandle(std::int64_t handle);
void zolv_io_FileWriter__closeHandle(std::int64_t handle);

// Console text and the terminal's width.
char *zolv_io_ConsoleTextReader__readLineNative();
char *zolv_io_ConsoleTextReader__readAllTextNative();
void zolv_io_ConsoleTextWriter__writeNative(const char *text, std::int64_t toError);
// Application.in, out and err: the process's console reader and writers.
void *__zolv_propget_zolv_Application_in();
void *__zolv_propget_zolv_Application_out();
void *__zolv_propget_zolv_Application_err();
std::int64_t zolv_unittest_TestConsoleReporter__terminalColumnsNative();

// JSON.
void *zolv_io_json_JSON__parseNative(const char *text);
char *zolv_io_json_JSON__stringifyNative(void *value, bool spaced, std::int64_t indent);
}
