// The archiver natives: argument checks, the overwrite choice and the
// extraction limit, then the format's operation; failures become pending
// runtime errors.
#include "runtime/lib/archives/ArchiveNatives.h"

#include "platform/FileStat.h"
#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/frames/RaisedErrors.h"
#include "runtime/core/objects/ObjectFields.h"
#include "runtime/core/objects/RuntimeObject.h"
#include "runtime/lib/archives/ArchivePaths.h"
#include "runtime/lib/archives/Extraction.h"
#include "runtime/lib/archives/Gzip.h"
#include "runtime/lib/archives/Tar.h"
#include "runtime/lib/archives/ZipReader.h"
#include "runtime/lib/archives/ZipWriter.h"
#include "runtime/lib/io/PathText.h"
#include "runtime/core/objects/NativeFields.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace zolv::runtime::archives {

namespace fs = std::filesystem;

namespace {

// Null and "" count alike as a missing path. The null test must come first, since the second
// operand reads the text.
bool isEmptyText(const char *text) { return text == nullptr || text[0] == '\0'; }

// Leaves a pending error and returns normally, so it does not stop the caller by itself. The
// bodies below write "return raiseIo(...)" to leave their lambda at once.
void raiseIo(const std::string &message) { Zolv_raise(raised::IOException, message.c_str()); }

// What unpacking may write at most: the archiver's field, never below 0.
std::uint64_t extractionLimitOf(const void *archiver) {
  // The field can be read only from a real runtime object; anything else gets the default limit.
  if (archiver == nullptr || !isRuntimeObject(archiver)) return kDefaultMaxExtractedBytes;
  const std::int64_t limit = nf::readInt<NativeField::ArchiveMaxExtractedBytes>(archiver);
  // Clamping comes before the conversion: -1 cast directly to an unsigned 64-bit value would
  // become 18446744073709551615, in effect no limit at all.
  return limit < 0 ? 0 : static_cast<std::uint64_t>(limit);
}

// Needs a non-null text because of strlen, so callers test isEmptyText first. Bytes that are not
// UTF-8 throw, which guarded turns into an IOException.
fs::path utf8Path(const char *text) { return pathFromUtf8Bytes(text, std::strlen(text)); }

// Runs a native's body: a failed allocation becomes the OutOfMemoryError,
// any other exception an IOException with its text.
template <typename Body>
void guarded(Body body) {
  // Nothing may escape into the callers of the extern "C" natives. The order of handlers matters:
  // std::bad_alloc derives from std::exception, so listed later it would never be reached and
  // exhausted memory would be reported as an IOException.
  try {
    body();
  } catch (const std::bad_alloc &) {
    raiseOutOfMemoryError();
  } catch (const std::exception &error) {
    raiseIo(error.what());
  } catch (...) {
    raiseIo("Unknown native archive failure");
  }
}

// Shared by the TAR and TGZ natives, which differ only in the gzip flag. The archive path is dealt
// with completely before the source is looked at, so when both are missing the error names the
// archive.
void makeTar(const char *source, const char *archive, void *mode, bool gzip) {
  guarded([&] {
    if (isEmptyText(archive)) return raiseIo("Archive path is required");
    const fs::path archivePath = utf8Path(archive);
    std::string error;
    // Checked before the source is read, so a refused destination costs no archiving work.
    if (!checkArchiveDestination(archivePath, isOverwriteAccessMode(mode), error)) return raiseIo(error);
    if (isEmptyText(source)) return raiseIo("Source path is required");
    if (!makeTarArchiveFile(utf8Path(source), archivePath, gzip, error)) raiseIo(error);
  });
}

// Works on the whole archive in memory: read it, unwrap gzip if asked, then unpack the plain TAR
// bytes. The destination text is tested only after the reading and decoding, so a damaged gzip
// file is reported ahead of a missing destination.
void unpackTar(void *archiver, const char *archive, const char *destination, void *mode, bool gzip) {
  guarded([&] {
    if (isEmptyText(archive)) return raiseIo("Archive path is required");
    const fs::path archivePath = utf8Path(archive);
    platform::FileStat status;
    // The status is meaningful only when statFile succeeded, hence the order of the two tests. A
    // folder at this path gives the same message as a missing file.
    if (!platform::statFile(archivePath, status) || !status.isRegularFile)
      return raiseIo("Archive file does not exist");
    const std::uint64_t limit = extractionLimitOf(archiver);
    std::vector<unsigned char> bytes;
    std::string error;
    if (!readArchiveInputFile(archivePath, bytes, error)) return raiseIo(error);
    if (gzip) {
      std::vector<unsigned char> unwrapped;
      // The decoder gets the full limit, and so does the unpacking below; what the first uses is
      // not subtracted from the second.
      if (!decodeGzipMember(bytes, unwrapped, limit, error)) return raiseIo(error);
      // After the swap both formats continue with plain TAR bytes in the same variable, and the
      // compressed input is freed at the end of this block.
      bytes.swap(unwrapped);
    }
    if (isEmptyText(destination)) return raiseIo("Destination path is required");
    if (!unpackTarIntoDestination(bytes, utf8Path(destination), isOverwriteAccessMode(mode), limit, error))
      raiseIo(error);
  });
}

} // namespace

} // namespace zolv::runtime::archives

using namespace zolv::runtime::archives;

extern "C" {

// The archiver object is not used, as its limit concerns unpacking only. No error text is passed
// to makeZipArchive, so a failure reaches the caller as an exception that guarded converts.
void zolv_io_archives_ZipArchiver_makeArchive(void *, const char *source, const char *archive, void *mode) {
  guarded([&] {
    if (isEmptyText(source) || isEmptyText(archive)) return raiseIo("Source and archive paths are required");
    const bool overwrite = isOverwriteAccessMode(mode);
    makeZipArchive(utf8Path(source), utf8Path(archive), overwrite);
  });
}

void zolv_io_archives_ZipArchiver_unpackArchive(void *archiver, const char *archive, const char *destination,
                                                void *mode) {
  // Both paths are tested before any file is touched, unlike in unpackTar, and one message covers
  // either being missing.
  guarded([&] {
    if (isEmptyText(archive) || isEmptyText(destination))
      return raiseIo("Archive and destination paths are required");
    std::string error;
    if (!unpackZipArchiveTo(utf8Path(archive), utf8Path(destination), isOverwriteAccessMode(mode),
                            extractionLimitOf(archiver), error))
      raiseIo(error);
  });
}

void zolv_io_archives_TarArchiver_makeArchive(void *, const char *source, const char *archive, void *mode) {
  makeTar(source, archive, mode, false);
}

void zolv_io_archives_TarArchiver_unpackArchive(void *archiver, const char *archive, const char *destination,
                                                void *mode) {
  unpackTar(archiver, archive, destination, mode, false);
}

void zolv_io_archives_TgzArchiver_makeArchive(void *, const char *source, const char *archive, void *mode) {
  makeTar(source, archive, mode, true);
}

// Same steps as the TAR native, with the gzip member unwrapped first.
void zolv_io_archives_TgzArchiver_unpackArchive(void *archiver, const char *archive, const char *destination,
                                                void *mode) {
  unpackTar(archiver, archive, destination, mode, true);
}

} // extern "C"
