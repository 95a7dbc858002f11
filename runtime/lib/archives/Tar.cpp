// ustar writing and reading.
#include "runtime/lib/archives/Tar.h"

#include "compiler/base/SourcePaths.h"
#include "runtime/lib/archives/ArchiveFailure.h"
#include "runtime/lib/archives/ArchiveOutput.h"
#include "runtime/lib/archives/ArchivePaths.h"
#include "runtime/lib/archives/Extraction.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zolv::runtime::archives {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::uint64_t kMaxInputFile = 0xFFFFFFFFull;
constexpr std::size_t kTarCopyChunk = 65536;

std::string cannotRead(const fs::path &path) { return "Cannot read file: " + path.string(); }

bool writeTarOctalField(unsigned char *field, std::size_t width, std::uint64_t value, std::string &error) {
  std::memset(field, 0, width);
  char digits[32];
  const int length = std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(width - 1),
                                   static_cast<unsigned long long>(value));
  if (length < 0 || static_cast<std::size_t>(length) > width - 1) return failWith(error, "TAR numeric field is too large");
  std::memcpy(field, digits, static_cast<std::size_t>(length));
  return true;
}

// A size or checksum field: optional NUL and space bytes, at least one octal
// digit, then only NUL and space bytes.
bool parseTarNumber(const unsigned char *field, std::size_t width, std::uint64_t &value) {
  std::size_t i = 0;
  while (i < width && (field[i] == 0 || field[i] == ' ')) ++i;
  if (i == width) return false;
  value = 0;
  std::size_t digits = 0;
  while (i < width && field[i] >= '0' && field[i] <= '7') {
    if (value > (UINT64_MAX >> 3)) return false;
    value = (value << 3) | static_cast<std::uint64_t>(field[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0) return false;
  for (; i < width; ++i)
    if (field[i] != 0 && field[i] != ' ') return false;
  return true;
}

bool verifyTarHeaderChecksum(const unsigned char *header) {
  std::uint64_t stored = 0;
  if (!parseTarNumber(header + 148, 8, stored)) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
  return stored == sum;
}

std::string fieldText(const unsigned char *field, std::size_t width) {
  const auto *end = std::find(field, field + width, 0);
  return std::string(reinterpret_cast<const char *>(field), static_cast<std::size_t>(end - field));
}

std::string readTarEntryName(const unsigned char *header) {
  const std::string name = fieldText(header, 100);
  const std::string prefix = fieldText(header + 345, 155);
  std::string full = prefix.empty() ? name : prefix + "/" + name;
  while (!full.empty() && full.back() == '/') full.pop_back();
  return full;
}

bool isZeroBlock(const unsigned char *block) {
  return std::all_of(block, block + kBlock, [](unsigned char c) { return c == 0; });
}

std::uint64_t paddedSize(std::uint64_t size) { return (size + kBlock - 1) / kBlock * kBlock; }

// One walk over the headers, shared by validation and extraction: calls
// visit(name, type, data, size) for each entry after its checks.
template <typename Visit>
bool walkTarArchive(const std::vector<unsigned char> &archive, std::string &error, Visit visit) {
  std::uint64_t offset = 0;
  if (archive.size() < kBlock) return failWith(error, "TAR archive has no end marker");
  for (;;) {
    const unsigned char *header = archive.data() + offset;
    if (isZeroBlock(header)) return true;
    if (!verifyTarHeaderChecksum(header)) return failWith(error, "Invalid TAR header checksum");
    const std::string name = readTarEntryName(header);
    if (!isSafeTarEntryName(name)) return failWith(error, "Unsafe TAR entry name");
    std::uint64_t size = 0;
    if (!parseTarNumber(header + 124, 12, size)) return failWith(error, "Invalid TAR entry size");
    const std::uint64_t dataStart = offset + kBlock;
    if (size > archive.size() - dataStart) return failWith(error, "Truncated TAR entry");
    const char type = static_cast<char>(header[156]);
    if (type != '\0' && type != '0' && type != '5') return failWith(error, "Unsupported TAR entry type");
    if (!visit(name, type, archive.data() + dataStart, size)) return false;
    if (paddedSize(size) > archive.size() - dataStart) return failWith(error, "Truncated TAR entry padding");
    offset = dataStart + paddedSize(size);
    if (archive.size() - offset < kBlock) return failWith(error, "TAR archive has no end marker");
  }
}

class OutputByteSink final : public ByteSink {
public:
  explicit OutputByteSink(ArchiveOutput &output) : output_(output) {}
  bool write(const void *data, std::size_t size) override { return output_.write(data, size); }

private:
  ArchiveOutput &output_;
};

} // namespace

bool isSafeTarEntryName(const std::string &name) {
  fs::path relative;
  return entryNameToRelativePath(name, relative);
}

bool collectTarEntries(const fs::path &source, std::vector<TarSourceEntry> &entries, std::string &error) {
  entries.clear();
  std::error_code statusError;
  const fs::file_status status = fs::status(source, statusError);
  if (statusError || !fs::exists(status)) return failWith(error, "Archive source does not exist");
  if (fs::is_regular_file(status)) {
    fs::path named = source;
    while (!named.has_filename() && named.has_relative_path()) named = named.parent_path();
    const std::string name = pathToSlashUtf8(named.filename());
    if (!isPortableArchiveName(name)) return failWith(error, kArchiveNameNotPortable + name);
    entries.push_back({source, name});
    return true;
  }
  if (!fs::is_directory(status)) return failWith(error, "Archive source must be a file or directory");
  std::error_code walkError;
  fs::recursive_directory_iterator walk(source, fs::directory_options::none, walkError);
  if (walkError) return failWith(error, "Cannot enumerate archive source");
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(walkError)) {
    if (walkError) break;
    std::error_code itemError;
    const fs::file_status itemStatus = fs::status(walk->path(), itemError);
    if (itemError) {
      walkError = itemError;
      break;
    }
    if (!fs::is_regular_file(itemStatus)) continue;
    const std::string name = pathToSlashUtf8(compiler::lexicallyRelativeLongPathAware(walk->path(), source));
    if (name.empty()) continue;
    if (!isPortableArchiveName(name)) return failWith(error, kArchiveNameNotPortable + name);
    entries.push_back({walk->path(), name});
  }
  if (walkError) {
    entries.clear();
    return failWith(error, "Cannot enumerate archive source");
  }
  std::sort(entries.begin(), entries.end(), [](const TarSourceEntry &a, const TarSourceEntry &b) {
    return archiveEntryNameLess(a.archiveName, b.archiveName);
  });
  return true;
}

bool splitUstarName(const std::string &name, std::string &namePart, std::string &prefixPart) {
  if (name.size() <= 100) {
    namePart = name;
    prefixPart.clear();
    return true;
  }
  for (std::size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0; slash = name.rfind('/', slash - 1)) {
    if (slash <= 155 && name.size() - slash - 1 <= 100) {
      prefixPart = name.substr(0, slash);
      namePart = name.substr(slash + 1);
      return true;
    }
    if (slash == 0) break;
  }
  return false;
}

bool makeUstarHeader(const std::string &name, std::uint64_t size, unsigned char (&header)[512], std::string &error) {
  std::memset(header, 0, sizeof header);
  std::string namePart;
  std::string prefixPart;
  if (!splitUstarName(name, namePart, prefixPart)) return failWith(error, "TAR entry name is too long");
  std::memcpy(header, namePart.data(), namePart.size());
  std::memcpy(header + 100, "0000644", 7);
  std::memcpy(header + 108, "0000000", 7);
  std::memcpy(header + 116, "0000000", 7);
  if (!writeTarOctalField(header + 124, 12, size, error)) return false;
  if (!writeTarOctalField(header + 136, 12, 0, error)) return false;
  std::memset(header + 148, ' ', 8);
  header[156] = '0';
  std::memcpy(header + 257, "ustar", 6);
  std::memcpy(header + 263, "00", 2);
  std::memcpy(header + 345, prefixPart.data(), prefixPart.size());
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  std::memcpy(header + 148, checksum, 6);
  header[154] = '\0';
  header[155] = ' ';
  return true;
}

bool writeTarArchive(const fs::path &source, ByteSink &sink, std::string &error) {
  std::vector<TarSourceEntry> entries;
  if (!collectTarEntries(source, entries, error)) return false;
  static const unsigned char zeros[1024] = {};
  std::vector<unsigned char> chunk(kTarCopyChunk);
  for (const TarSourceEntry &entry : entries) {
    const OwnedDescriptor file(::open(entry.sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0) return failWith(error, cannotRead(entry.sourcePath));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > kMaxInputFile) return failWith(error, "ZIP entry is too large for ZIP32");
    unsigned char header[512];
    if (!makeUstarHeader(entry.archiveName, size, header, error)) return false;
    if (!sink.write(header, sizeof header)) return failWith(error, "Cannot finalize archive");
    // Exactly the size the header gives: a file that changes meanwhile is refused.
    std::uint64_t left = size;
    for (;;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left == 0 ? 1 : left, chunk.size()));
      ssize_t got = ::read(file.fd, chunk.data(), want);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 || (got == 0 && left > 0) || (got > 0 && left == 0)) return failWith(error, cannotRead(entry.sourcePath));
      if (got == 0) break;
      if (!sink.write(chunk.data(), static_cast<std::size_t>(got))) return failWith(error, "Cannot finalize archive");
      left -= static_cast<std::uint64_t>(got);
    }
    if (size % kBlock != 0 && !sink.write(zeros, kBlock - size % kBlock)) return failWith(error, "Cannot finalize archive");
  }
  if (!sink.write(zeros, sizeof zeros)) return failWith(error, "Cannot finalize archive");
  return true;
}

bool readArchiveInputFile(const fs::path &path, std::vector<unsigned char> &bytes, std::string &error) {
  bytes.clear();
  const OwnedDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0) return failWith(error, cannotRead(path));
  if (static_cast<std::uint64_t>(status.st_size) > kMaxInputFile) return failWith(error, "ZIP entry is too large for ZIP32");
  bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      bytes.clear();
      return failWith(error, cannotRead(path));
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

bool checkArchiveDestination(const fs::path &archive, bool overwrite, std::string &error) {
  struct stat status {};
  if (::stat(archive.c_str(), &status) == 0) {
    if (!overwrite) return failWith(error, "Archive already exists");
  } else if (errno != ENOENT) {
    return failWith(error, "Cannot inspect archive destination");
  }
  if (archive.has_parent_path()) {
    std::error_code createError;
    fs::create_directories(archive.parent_path(), createError);
    if (createError) return failWith(error, "Cannot create archive parent directory");
  }
  return true;
}

bool makeTarArchiveFile(const fs::path &source, const fs::path &archive, bool gzip, std::string &error) {
  ArchiveOutput output;
  // The source is looked at before the new file is made, so that its own
  // refusals come first.
  std::vector<TarSourceEntry> entries;
  if (!collectTarEntries(source, entries, error)) return false;
  if (!output.create(archive)) return failWith(error, "Cannot create archive");
  OutputByteSink fileSink(output);
  if (gzip) {
    GzipStoredWriter member(fileSink);
    if (!writeTarArchive(source, member, error)) return false;
    if (!member.finish()) return failWith(error, "Cannot finalize archive");
  } else if (!writeTarArchive(source, fileSink, error)) {
    return false;
  }
  return output.commit(error);
}

bool validateTarArchive(const std::vector<unsigned char> &archive, std::uint64_t maxExtractedBytes, std::string &error) {
  std::uint64_t total = 0;
  return walkTarArchive(archive, error, [&](const std::string &, char type, const unsigned char *, std::uint64_t size) {
    if (type == '5') return true;
    if (size > maxExtractedBytes - total) return failWith(error, kExtractionLimitExceeded);
    total += size;
    return true;
  });
}

bool extractTarArchive(const std::vector<unsigned char> &archive, const fs::path &folder, std::string &error) {
  StagingFolder staging;
  if (!staging.open(folder)) return failWith(error, "Cannot create TAR entry directory");
  return walkTarArchive(archive, error, [&](const std::string &name, char type, const unsigned char *data,
                                            std::uint64_t size) {
    fs::path relative;
    entryNameToRelativePath(name, relative);
    if (type == '5') {
      if (!staging.makeFolders(relative)) return failWith(error, "Cannot create TAR directory");
      return true;
    }
    if (relative.has_parent_path() && !staging.makeFolders(relative.parent_path()))
      return failWith(error, "Cannot create TAR entry directory");
    const int fd = staging.openFileForWriting(relative, false, true);
    if (fd < 0) return failWith(error, "Cannot write TAR entry");
    const bool written = writeAllToDescriptor(fd, data, static_cast<std::size_t>(size));
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) return failWith(error, "Cannot finalize TAR entry");
    return true;
  });
}

bool unpackTarIntoDestination(const std::vector<unsigned char> &archive, const fs::path &destination, bool overwrite,
                              std::uint64_t maxExtractedBytes, std::string &error) {
  error.clear();
  if (destination.empty()) return failWith(error, "Destination path is required");
  if (!validateTarArchive(archive, maxExtractedBytes, error)) return false;
  fs::path staging;
  if (!prepareArchiveExtraction(destination, overwrite, staging, error)) return false;
  if (extractTarArchive(archive, staging, error) && installExtractedDestination(staging, destination, overwrite, error))
    return true;
  removeTreeQuietly(staging);
  return false;
}

} // namespace zolv::runtime::archives
