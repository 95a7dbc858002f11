// The natives of zolv.io.archives: ZipArchiver, TarArchiver and
// TgzArchiver, each with makeArchive and unpackArchive. Arguments: the
// archiver object (its Long field "maxExtractedBytes" bounds what unpacking
// may write; 4 GiB when it has none), two UTF-8 paths and the access-mode
// object (null: never overwrite). Every failure is left as one pending
// IOException (an exhausted memory as the OutOfMemoryError); they always
// return normally.
#pragma once

extern "C" {
void zolv_io_archives_ZipArchiver_makeArchive(void *archiver, const char *source, const char *archive, void *mode);
void zolv_io_archives_ZipArchiver_unpackArchive(void *archiver, const char *archive, const char *destination,
                                                void *mode);
void zolv_io_archives_TarArchiver_makeArchive(void *archiver, const char *source, const char *archive, void *mode);
void zolv_io_archives_TarArchiver_unpackArchive(void *archiver, const char *archive, const char *destination,
                                                void *mode);
void zolv_io_archives_TgzArchiver_makeArchive(void *archiver, const char *source, const char *archive, void *mode);
void zolv_io_archives_TgzArchiver_unpackArchive(void *archiver, const char *archive, const char *destination,
                                                void *mode);
}
