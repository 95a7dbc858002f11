// ZIP writing of stored entries.
#include "runtime/lib/archives/ZipWriter.h"

#include "compiler/base/SourcePaths.h"
#include "platform/FileDescriptor.h"
#include "platform/FileStat.h"
#include "runtime/lib/archives/ArchiveOutput.h"
#include "runtime/lib/archives/ArchiveFailure.h"
#include "runtime/lib/archives/ArchivePaths.h"
#include "runtime/lib/archives/Crc32.h"
#include "runtime/lib/archives/Extraction.h"
#include "runtime/lib/archives/ZipFormat.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

namespace zolv::runtime::archives {

namespace fs = std::filesystem;

namespace {

// The entry count is written into 16-bit fields of the end record, so 65535 is the largest number
// writeSortedZipArchive lets through.
constexpr std::size_t kMaxEntries = 65535;
// Files up to 1 MiB may be held whole in memory by the read-ahead. The same bound decides which
// streamed files must keep their listed size.
constexpr std::uint64_t kSmallFile = std::uint64_t{1} << 20;
// Bounds the memory that the slots of one batch can hold, since the next batch is read after the
// previous one has been written.
constexpr std::uint64_t kBatchBytes = std::uint64_t{64} << 20;
constexpr std::size_t kStreamChunk = 65536;
// A read-ahead worker is started for each this many bytes or entries of a
// batch: a small batch is read faster than threads start. A batch that gets
// no worker is not read ahead: each file is streamed as it is written.
constexpr std::uint64_t kBytesPerWorker = std::uint64_t{1} << 20;
constexpr std::size_t kEntriesPerWorker = 128;
constexpr std::uint32_t kDirectoryAttributes = 0x41ED0010u;
constexpr std::uint32_t kFileAttributes = 0x81A40000u;

// What the read-ahead produced for one entry of the batch.
struct ZipPreReadSlot {
  // Holds the complete contents, sized from the listing before reading starts.
  std::vector<unsigned char> data;
  std::uint32_t crc32 = 0;
  std::uint32_t size = 0;
  // Set last, after data, crc32 and size are filled in. It stays false for directories, in-memory
  // entries and large files, and writeEntry then takes another path for them.
  bool ready = false;
};

// Reads one small file whole into its slot and computes its checksum, so that writeEntry has
// nothing left to do but copy. The caller has already limited the size to kSmallFile, which keeps
// both the buffer and the 32-bit size in range.
bool preReadZipSourceEntry(const ArchiveSourceEntry &entry, ZipPreReadSlot &slot, std::string &error) {
  const platform::FileDescriptor file = platform::openForReading(entry.contentPath);
  if (!file) return failWith(error, "Cannot read ZIP source entry: " + entry.nameInArchive);
  slot.data.resize(static_cast<std::size_t>(entry.size));
  std::size_t filled = 0;
  // A read may return fewer bytes than asked for, so reading goes on until the buffer is full. A
  // file that has become shorter ends the loop early, with filled below the listed size.
  while (filled < slot.data.size()) {
    const std::int64_t got = platform::readSome(file.get(), slot.data.data() + filled, slot.data.size() - filled);
    if (got < 0) return failWith(error, "Cannot read ZIP source entry: " + entry.nameInArchive);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // One more byte is asked for to notice a file that has grown. With a listed size of 10 and a
  // file now holding 12 bytes, filled reaches 10 and this read returns 1, so the entry is refused.
  // With 8 bytes left in the file, filled stops at 8 and the first test refuses it.
  unsigned char extra = 0;
  if (filled != slot.data.size() || platform::readSome(file.get(), &extra, 1) != 0)
    return failWith(error, "ZIP source entry changed while being archived: " + entry.nameInArchive);
  slot.crc32 = crc32Of(slot.data.data(), slot.data.size());
  slot.size = static_cast<std::uint32_t>(slot.data.size());
  slot.ready = true;
  return true;
}

// Shared by the threads of one batch. The references point at the caller's data, which stays valid
// because preReadZipBatch joins its threads before returning. slots[i] belongs to sources[first +
// i].
struct BatchWork {
  const std::vector<ArchiveSourceEntry> &sources;
  std::size_t first;
  std::vector<ZipPreReadSlot> &slots;
  // Raised by the first failure; the other workers see it before they claim their next entry, and
  // finish the one they are on.
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  // Guarded by mutex while workers run. It is read without the lock once they have been joined.
  std::string error;
};

// Runs on the started threads and on the calling thread alike, until the batch is used up or a
// worker has failed. Its errors are left in the shared state, because an exception leaving a
// thread function would end the process.
void zipWriterWorker(BatchWork &work) {
  for (;;) {
    if (work.stop.load()) return;
    // The atomic increment gives an index to one worker alone, so a slot is filled without a lock.
    // The counter may run past the end of the batch, and the next line turns that into the end of
    // the work.
    const std::size_t index = work.next.fetch_add(1);
    if (index >= work.slots.size()) return;
    const ArchiveSourceEntry &entry = work.sources[work.first + index];
    // These entries keep an empty slot. The condition must match the one that counts read-ahead
    // bytes in writeSortedZipArchive, or the batch limit would no longer bound the memory used.
    if (entry.isDirectory || entry.bytes || entry.size > kSmallFile) continue;
    std::string message;
    bool good = false;
    try {
      good = preReadZipSourceEntry(entry, work.slots[index], message);
    } catch (const std::exception &exception) {
      message = exception.what();
    } catch (...) {
      message = "Unknown native ZIP worker failure";
    }
    if (!good) {
      {
        std::lock_guard<std::mutex> lock(work.mutex);
        // The first message recorded is kept when several workers fail at about the same time.
        if (work.error.empty()) work.error = message;
      }
      work.stop.store(true);
      return;
    }
  }
}

// How many threads would read the batch ahead, the calling one included.
std::size_t preReadThreadCount(std::size_t entries, std::uint64_t batchBytes) {
  // The larger of the two quotients counts. 300 entries with 10 MiB give max(10, 2) + 1 = 11
  // threads, cut to 8 on a machine reporting 8; 100 entries with half a MiB give 0 + 1, so there
  // is no read-ahead.
  const std::size_t wanted =
      1 + static_cast<std::size_t>(std::max<std::uint64_t>(batchBytes / kBytesPerWorker, entries / kEntriesPerWorker));
  if (wanted <= 1) return 1;
  const unsigned hardware = std::thread::hardware_concurrency();
  // There are never more threads than entries. An unknown hardware count (0) is taken as 1, which
  // also turns the read-ahead off.
  return std::min({entries, static_cast<std::size_t>(hardware == 0 ? 1 : hardware), wanted});
}

// Fills the slots of one batch and returns when no thread is running any more. count includes the
// calling thread, so count - 1 threads are started. On false, error holds the message of the
// failed worker and the slots may be partly filled.
bool preReadZipBatch(const std::vector<ArchiveSourceEntry> &sources, std::size_t first,
                     std::vector<ZipPreReadSlot> &slots, std::size_t count, std::string &error) {
  BatchWork work{sources, first, slots, {}, {}, {}, {}};
  std::vector<std::thread> threads;
  // Reserving first means that adding a thread below does not have to grow the vector.
  if (count > 1) threads.reserve(count - 1);
  try {
    for (std::size_t i = 0; i + 1 < count; ++i) threads.emplace_back(zipWriterWorker, std::ref(work));
  } catch (const std::exception &) {
    // The threads that started share the batch with the calling thread.
  }
  // The calling thread works too, so the batch is completed even if no thread could be started.
  zipWriterWorker(work);
  // Joining must come before the state is looked at: it makes the workers' writes to the slots and
  // to error visible here, and work must not go out of scope while they use it.
  for (std::thread &thread : threads) thread.join();
  if (!work.stop.load()) return true;
  error = work.error;
  return false;
}

// A small file (one the read-ahead would take) must still have the size it
// was listed with, as in the read-ahead; a large one is taken as it reads.
bool streamZipSourceEntry(const ArchiveSourceEntry &entry, ArchiveOutput &output, std::vector<unsigned char> &chunk,
                          std::uint32_t &crc, std::uint32_t &size, std::string &error) {
  // Opened here rather than during the listing, so the file may have changed since. The messages
  // leave out the entry name, which writeEntry adds.
  const platform::FileDescriptor file = platform::openForReading(entry.contentPath);
  if (!file) return failWith(error, "Cannot read ZIP source entry");
  // The buffer is passed in and reused from one entry to the next, which saves an allocation for
  // each streamed file.
  chunk.resize(kStreamChunk);
  const bool exactSize = entry.size <= kSmallFile;
  std::uint64_t total = 0;
  // The running checksum starts with all bits set and is inverted after the loop. For an empty
  // file the two cancel out and crc is 0.
  std::uint32_t running = 0xFFFFFFFFu;
  for (;;) {
    const std::int64_t got = platform::readSome(file.get(), chunk.data(), chunk.size());
    if (got < 0) return failWith(error, "Cannot read ZIP source entry");
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    // Both limits are tested before the chunk is written, so bytes beyond them do not reach the
    // output.
    if (exactSize && total > entry.size) return failWith(error, "ZIP source entry changed while being archived");
    if (total > 0xFFFFFFFFull) return failWith(error, "ZIP entry is too large for ZIP32");
    if (!output.write(chunk.data(), static_cast<std::size_t>(got))) return failWith(error, "Cannot write ZIP archive");
    running = crc32Update(running, chunk.data(), static_cast<std::size_t>(got));
  }
  // Catches a small file that became shorter; growth was caught in the loop.
  if (exactSize && total != entry.size) return failWith(error, "ZIP source entry changed while being archived");
  crc = running ^ 0xFFFFFFFFu;
  size = static_cast<std::uint32_t>(total);
  return true;
}

// One entry as the central directory records it.
struct WrittenEntry {
  std::string name;
  bool isDirectory;
  std::uint32_t crc32;
  std::uint32_t size;
  // Where the local header starts in the archive. The central header repeats it so that a reader
  // can find the entry.
  std::uint32_t localHeaderOffset;
  std::uint16_t dosTime;
  std::uint16_t dosDate;
};

// Drops the unfinished output before throwing. Since it does not return, callers can go on as if
// their check had passed.
[[noreturn]] void failZipWrite(ArchiveOutput &output, const std::string &message) {
  output.discard();
  throw std::runtime_error(message);
}

// Builds the 30 fixed bytes followed by the name, so "a.txt" gives 35 bytes. The fields must be
// appended in exactly this order, as the format has no field tags.
std::string localHeader(const WrittenEntry &entry) {
  const std::string &name = entry.name;
  std::string header;
  header.reserve(30 + name.size());
  appendLittle32(header, kZipLocalSignature);
  appendLittle16(header, 20);
  // Files differ from directories by the 0x0008 bit, which announces a data descriptor after the
  // contents. It has to agree with writeEntry, which writes a descriptor for files and none for
  // directories.
  appendLittle16(header, entry.isDirectory ? 0x0800 : 0x0808);
  appendLittle16(header, 0);
  appendLittle16(header, entry.dosTime);
  appendLittle16(header, entry.dosDate);
  // Checksum and both sizes are zero here because the header goes out before the contents have
  // been read; the descriptor and the central header carry the real values.
  appendLittle32(header, 0);
  appendLittle32(header, 0);
  appendLittle32(header, 0);
  appendLittle16(header, static_cast<std::uint16_t>(name.size()));
  appendLittle16(header, 0);
  header += name;
  return header;
}

// Builds the 46 fixed bytes followed by the name, from a record that writeEntry has completed.
// Flags, time and date repeat those of the local header.
std::string centralHeader(const WrittenEntry &entry) {
  std::string header;
  header.reserve(46 + entry.name.size());
  appendLittle32(header, kZipCentralSignature);
  appendLittle16(header, 0x0314);
  appendLittle16(header, 20);
  appendLittle16(header, entry.isDirectory ? 0x0800 : 0x0808);
  appendLittle16(header, 0);
  appendLittle16(header, entry.dosTime);
  appendLittle16(header, entry.dosDate);
  appendLittle32(header, entry.crc32);
  // The compressed and the uncompressed size are the same number, since entries are stored without
  // compression.
  appendLittle32(header, entry.size);
  appendLittle32(header, entry.size);
  appendLittle16(header, static_cast<std::uint16_t>(entry.name.size()));
  appendLittle16(header, 0);
  appendLittle16(header, 0);
  appendLittle16(header, 0);
  appendLittle16(header, 0);
  appendLittle32(header, entry.isDirectory ? kDirectoryAttributes : kFileAttributes);
  appendLittle32(header, entry.localHeaderOffset);
  header += entry.name;
  return header;
}

// Writes header, contents and descriptor of one entry, then adds its record for the central
// directory. A file "a.txt" of 3 bytes at offset 0 takes 35 + 3 + 16 = 54 bytes, so the next entry
// starts at 54. Any failure discards the output and throws.
void writeEntry(ArchiveOutput &output, const ArchiveSourceEntry &entry, ZipPreReadSlot &slot,
                std::vector<unsigned char> &chunk, std::int64_t now, std::vector<WrittenEntry> &written) {
  // The name length is a 16-bit field in both headers, so a longer name could not be recorded. An
  // empty name is refused as well.
  if (entry.nameInArchive.empty() || entry.nameInArchive.size() > 65535) failZipWrite(output, "ZIP entry name is too long");
  // Taken before the header is written, because the central directory must point at the header and
  // not at the contents.
  const std::uint64_t offset = output.position();
  if (offset > 0xFFFFFFFFull) failZipWrite(output, "ZIP archive is too large for ZIP32");
  WrittenEntry record{entry.nameInArchive, entry.isDirectory, 0, 0, static_cast<std::uint32_t>(offset), 0, 0};
  dosTimeAndDate(entry.modifiedSeconds.value_or(now), record.dosTime, record.dosDate);
  const std::string header = localHeader(record);
  if (!output.write(header.data(), header.size())) failZipWrite(output, "Cannot write ZIP local header");
  if (!entry.isDirectory) {
    // Contents come from one of three places: memory held by the entry, the slot filled by the
    // read-ahead, or the file itself, streamed now.
    if (entry.bytes) {
      const std::string_view bytes = entry.bytes.view();
      if (bytes.size() > 0xFFFFFFFFull) failZipWrite(output, "ZIP entry is too large for ZIP32: " + entry.nameInArchive);
      if (!output.write(bytes.data(), bytes.size())) failZipWrite(output, "Cannot write ZIP archive");
      record.crc32 = crc32Of(bytes.data(), bytes.size());
      record.size = static_cast<std::uint32_t>(bytes.size());
    } else if (slot.ready) {
      if (!output.write(slot.data.data(), slot.data.size())) failZipWrite(output, "Cannot write ZIP archive");
      record.crc32 = slot.crc32;
      record.size = slot.size;
    } else {
      std::string error;
      if (!streamZipSourceEntry(entry, output, chunk, record.crc32, record.size, error))
        failZipWrite(output, error + ": " + entry.nameInArchive);
    }
    // Follows the contents directly and supplies the checksum and sizes that the local header left
    // at zero.
    std::string descriptor;
    appendLittle32(descriptor, kZipDataDescriptorSignature);
    appendLittle32(descriptor, record.crc32);
    appendLittle32(descriptor, record.size);
    appendLittle32(descriptor, record.size);
    if (!output.write(descriptor.data(), descriptor.size())) failZipWrite(output, "Cannot write ZIP archive");
  }
  written.push_back(std::move(record));
}

bool sourceNameIsPortable(const std::string &name, std::string &error) {
  if (isPortableArchiveName(name)) return true;
  return failWith(error, kArchiveNameNotPortable + displayEntryName(name));
}

// Writes the entries, already in archive order, and commits the archive.
void writeSortedZipArchive(const std::vector<ArchiveSourceEntry> &sources, const fs::path &archive);

} // namespace

// Compares the spelling first, then asks the file system, which recognises one file reached under
// two names. If that query fails, for example because neither path exists, the paths count as
// different.
bool isSameArchivePath(const fs::path &a, const fs::path &b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// Turns a file or a folder tree into a sorted list of entries, reading metadata but no contents. A
// single file gives one entry under its own name; a folder gives names relative to itself, so the
// folder's own name does not appear. On false, sources may hold part of the list.
bool collectArchiveSources(const fs::path &source, std::vector<ArchiveSourceEntry> &sources, std::string &error) {
  sources.clear();
  std::error_code statusError;
  const fs::file_status status = fs::status(source, statusError);
  // A missing source passes this test and is refused further down, as neither a file nor a
  // directory.
  if (statusError && statusError != std::errc::no_such_file_or_directory) return failWith(error, "Cannot inspect archive source");
  if (fs::is_regular_file(status)) {
    platform::FileStat file;
    if (!platform::statFile(source, file)) return failWith(error, "Cannot inspect archive source size");
    // A path ending in a separator has no file name, so the loop steps up until there is one:
    // "docs/a.txt/" becomes "docs/a.txt". The has_relative_path test stops it at a root.
    fs::path named = source;
    while (!named.has_filename() && named.has_relative_path()) named = named.parent_path();
    const std::string name = pathToSlashUtf8(named.filename());
    if (!sourceNameIsPortable(name, error)) return false;
    sources.push_back({source, name, false, file.size, {}, file.modifiedSeconds});
    return true;
  }
  if (!fs::is_directory(status)) return failWith(error, "Archive source must be a file or directory");
  std::error_code walkError;
  // Folders that may not be read are passed over instead of failing the walk. The iterator does
  // not descend into links to directories, so such a link becomes a directory entry without
  // contents.
  fs::recursive_directory_iterator walk(source, fs::directory_options::skip_permission_denied, walkError);
  if (walkError) return failWith(error, "Cannot enumerate archive source");
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(walkError)) {
    if (walkError) return failWith(error, "Cannot enumerate archive source");
    const fs::path &item = walk->path();
    std::string name = pathToSlashUtf8(compiler::lexicallyRelativeLongPathAware(item, source));
    if (name.empty()) continue;
    // One status query, following links, gives the kind, the size and the time.
    platform::FileStat itemStatus;
    std::error_code statError;
    if (!platform::statFile(item, itemStatus, statError))
      return failWith(error, kSourceEntryNotInspectable + displayEntryName(name) + ": " + statError.message());
    const std::int64_t modified = itemStatus.modifiedSeconds;
    // Items that are neither directories nor regular files, such as sockets, match neither branch
    // and are left out of the archive.
    if (itemStatus.isDirectory) {
      if (!sourceNameIsPortable(name, error)) return false;
      // Directory entries carry a trailing slash, as in "docs/". It is added after the name check,
      // which sees the bare name.
      if (name.back() != '/') name += '/';
      sources.push_back({item, name, true, 0, {}, modified});
    } else if (itemStatus.isRegularFile) {
      if (!sourceNameIsPortable(name, error)) return false;
      sources.push_back({item, name, false, static_cast<std::uintmax_t>(itemStatus.size), {}, modified});
    }
  }
  // A failed increment can leave the iterator at its end, where the test inside the loop is not
  // reached. Without this one, a partial listing would pass as complete.
  if (walkError) return failWith(error, "Cannot enumerate archive source");
  std::sort(sources.begin(), sources.end(), [](const ArchiveSourceEntry &a, const ArchiveSourceEntry &b) {
    return archiveEntryNameLess(a.nameInArchive, b.nameInArchive);
  });
  // The reader refuses two entries that differ only in letter case (they
  // would meet in one file on a system that ignores case): such names are
  // refused here, before anything is written.
  std::map<std::string, std::string> byKey;
  for (const ArchiveSourceEntry &entry : sources) {
    std::string_view name = entry.nameInArchive;
    // Without its slash, a directory "Docs/" is compared with a file "docs" on equal terms.
    if (name.ends_with('/')) name.remove_suffix(1);
    // emplace leaves an existing key alone, so at->second is the earlier name and the message can
    // show both.
    const auto [at, added] = byKey.emplace(destinationKey(fs::path(std::string(name))), std::string(name));
    if (!added)
      return failWith(error, kArchiveNamesDifferInCase + displayEntryName(at->second) + ", " + displayEntryName(name));
  }
  return true;
}

// Archives a file or folder from disk. The sources are collected before the output is created, and
// all failures are thrown as runtime_error.
void makeZipArchive(const fs::path &source, const fs::path &archive, bool overwrite) {
  if (source.empty() || archive.empty()) throw std::runtime_error("Source and archive paths are required");
  platform::FileStat sourceStatus;
  if (!platform::statFile(source, sourceStatus)) throw std::runtime_error("Archive source does not exist");
  std::error_code resolveError;
  // Both paths are made absolute and normalised for the comparison below; the later steps use them
  // as they were given.
  const fs::path absoluteSource = fs::absolute(source, resolveError).lexically_normal();
  if (resolveError || absoluteSource.empty()) throw std::runtime_error("Cannot resolve archive source path");
  const fs::path absoluteArchive = fs::absolute(archive, resolveError).lexically_normal();
  if (resolveError || absoluteArchive.empty()) throw std::runtime_error("Cannot resolve archive path");
  if (isSameArchivePath(absoluteSource, absoluteArchive))
    throw std::runtime_error("Archive path must differ from source path");
  // An existing archive is replaced only once the new one is complete.
  if (platform::entryExists(archive) && !overwrite) throw std::runtime_error("Archive already exists");
  // A bare name such as "out.zip" has no parent path, and there is then no folder to create.
  if (archive.has_parent_path()) {
    std::error_code createError;
    fs::create_directories(archive.parent_path(), createError);
    if (createError) throw std::runtime_error("Cannot create archive parent directory");
  }
  std::vector<ArchiveSourceEntry> sources;
  std::string error;
  if (!collectArchiveSources(source, sources, error)) throw std::runtime_error(error);
  writeSortedZipArchive(sources, archive);
}

// Archives a list put together by the caller, whose entries may hold their bytes in memory. The
// list is taken by value because it is sorted here.
void writeZipArchive(std::vector<ArchiveSourceEntry> entries, const fs::path &archive) {
  if (archive.empty()) throw std::runtime_error("Source and archive paths are required");
  std::string error;
  for (const ArchiveSourceEntry &entry : entries) {
    std::string_view name = entry.nameInArchive;
    // The slash is dropped for directories alone; a file name ending in one goes to the check as
    // it is.
    if (entry.isDirectory && name.ends_with('/')) name.remove_suffix(1);
    if (!sourceNameIsPortable(std::string(name), error)) throw std::runtime_error(error);
  }
  std::sort(entries.begin(), entries.end(), [](const ArchiveSourceEntry &a, const ArchiveSourceEntry &b) {
    return archiveEntryNameLess(a.nameInArchive, b.nameInArchive);
  });
  // Sorting has brought equal names together, so comparing neighbours finds a repeated name.
  const auto repeated = std::adjacent_find(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
    return a.nameInArchive == b.nameInArchive;
  });
  if (repeated != entries.end()) throw std::runtime_error("ZIP archive names an entry twice: " + repeated->nameInArchive);
  if (archive.has_parent_path()) {
    std::error_code createError;
    fs::create_directories(archive.parent_path(), createError);
    if (createError) throw std::runtime_error("Cannot create archive parent directory");
  }
  writeSortedZipArchive(entries, archive);
}

namespace {

// Both public writers end here. Entries are taken in batches: small files may be read ahead in
// parallel, then the calling thread writes the batch in list order, whatever order the reads
// finished in. The central directory and the end record follow, and commit comes last, after all
// writes have succeeded.
void writeSortedZipArchive(const std::vector<ArchiveSourceEntry> &sources, const fs::path &archive) {
  std::string error;
  // Tested before the output is created, so there is nothing to discard.
  if (sources.size() > kMaxEntries) throw std::runtime_error("ZIP archive contains too many entries for ZIP32");

  ArchiveOutput output;
  if (!output.create(archive, error)) throw std::runtime_error(error);
  std::vector<WrittenEntry> written;
  written.reserve(sources.size());
  std::vector<unsigned char> chunk;
  // Entries without a time of their own (bytes held in memory) are dated now.
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  std::size_t first = 0;
  while (first < sources.size()) {
    // A batch holds at most 64 MiB of read-ahead; the first entry always joins.
    std::size_t end = first;
    std::uint64_t batchBytes = 0;
    while (end < sources.size()) {
      const ArchiveSourceEntry &entry = sources[end];
      // Directories, in-memory entries and large files count as 0, because they take no read-ahead
      // memory.
      const std::uint64_t ahead = !entry.isDirectory && !entry.bytes && entry.size <= kSmallFile ? entry.size : 0;
      // With files of exactly 1 MiB, 64 fill a batch and the 65th starts the next. Since the first
      // entry is exempt, end moves past first and the outer loop always advances.
      if (end > first && batchBytes + ahead > kBatchBytes) break;
      batchBytes += ahead;
      ++end;
    }
    // New slots for each batch free the contents of the previous one.
    std::vector<ZipPreReadSlot> slots(end - first);
    const std::size_t threads = preReadThreadCount(slots.size(), batchBytes);
    if (threads > 1 && !preReadZipBatch(sources, first, slots, threads, error)) failZipWrite(output, error);
    for (std::size_t i = first; i < end; ++i) writeEntry(output, sources[i], slots[i - first], chunk, now, written);
    first = end;
  }
  const std::uint64_t centralStart = output.position();
  if (centralStart > 0xFFFFFFFFull) failZipWrite(output, "ZIP archive is too large for ZIP32");
  // The order of the central headers is that in which the entries were written.
  for (const WrittenEntry &entry : written) {
    const std::string header = centralHeader(entry);
    if (!output.write(header.data(), header.size())) failZipWrite(output, "Cannot finalize archive");
  }
  const std::uint64_t endPosition = output.position();
  // With the end position in range, the size and the start of the directory both fit the 32-bit
  // fields below.
  if (endPosition > 0xFFFFFFFFull) failZipWrite(output, "ZIP archive is too large for ZIP32");
  std::string end;
  appendLittle32(end, kZipEndSignature);
  appendLittle16(end, 0);
  appendLittle16(end, 0);
  appendLittle16(end, static_cast<std::uint16_t>(written.size()));
  appendLittle16(end, static_cast<std::uint16_t>(written.size()));
  // Following the 54-byte example, one entry "a.txt" has a central header of 51 bytes: the end
  // position is 105, the size 51 and the start 54. An empty list gives an archive of nothing but
  // this 22-byte record.
  appendLittle32(end, static_cast<std::uint32_t>(endPosition - centralStart));
  appendLittle32(end, static_cast<std::uint32_t>(centralStart));
  appendLittle16(end, 0);
  if (!output.write(end.data(), end.size())) failZipWrite(output, "Cannot finalize archive");
  if (!output.commit(error)) throw std::runtime_error(error);
}

} // namespace

} // namespace zolv::runtime::archives
