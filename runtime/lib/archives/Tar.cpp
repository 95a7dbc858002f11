// ustar writing and reading.
#include "runtime/lib/archives/Tar.h"

#include "compiler/base/SourcePaths.h"
#include "platform/FileDescriptor.h"
#include "platform/FileStat.h"
#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"
#include "runtime/lib/archives/ArchiveFailure.h"
#include "runtime/lib/archives/ArchiveOutput.h"
#include "runtime/lib/archives/ArchivePaths.h"
#include "runtime/lib/archives/Extraction.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace zolv::runtime::archives {

namespace fs = std::filesystem;

namespace {

// Headers take one block each, and entry data is padded with zeros up to the next multiple of it,
// so offsets in an archive are multiples of 512.
constexpr std::size_t kBlock = 512;
// The largest archive that is loaded into memory, one byte under 4 GiB; readArchiveInputFile
// compares the size with it before it allocates.
constexpr std::uint64_t kMaxInputFile = 0xFFFFFFFFull;
constexpr std::size_t kTarCopyChunk = 65536;

// One file or folder as the header walk finds it, after its checks.
struct TarEntryView {
  std::string name;  // without trailing "/"; safe unless isRoot
  char type = '0';   // NUL or "0" a file, "5" a folder
  bool isRoot = false; // "./": the folder the archive unpacks into
  // Points into the archive bytes handed to the walk and owns nothing, so it is valid only while
  // that vector lives unchanged.
  const unsigned char *data = nullptr;
  std::uint64_t size = 0;
  // Empty when neither an extended header nor the ustar field gives a usable time; extraction then
  // sets no time on the entry.
  std::optional<TarTime> time;
};

std::string cannotRead(const fs::path &path) { return "Cannot read file: " + path.string(); }

// Writes width - 1 octal digits with leading zeros and leaves the last byte NUL. Width 8 and value
// 0644 give "0000644" and a NUL. A value that needs more digits is refused instead of cut, because
// a shortened number would still read as a valid one.
bool writeTarOctalField(unsigned char *field, std::size_t width, std::uint64_t value, std::string &error) {
  std::memset(field, 0, width);
  char digits[32];
  const int length = std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(width - 1),
                                   static_cast<unsigned long long>(value));
  // snprintf answers the length the number needs, which exceeds width - 1 exactly when the value
  // does not fit, since the padding alone only reaches width - 1.
  if (length < 0 || static_cast<std::size_t>(length) > width - 1) return failWith(error, "TAR numeric field is too large");
  std::memcpy(field, digits, static_cast<std::size_t>(length));
  return true;
}

// A size or checksum field: optional NUL and space bytes, at least one octal
// digit, then only NUL and space bytes.
bool parseTarNumber(const unsigned char *field, std::size_t width, std::uint64_t &value) {
  // The leading padding is passed over first; a field of padding alone has no number and is
  // refused, so a blank size is not taken for 0.
  std::size_t i = 0;
  while (i < width && (field[i] == 0 || field[i] == ' ')) ++i;
  if (i == width) return false;
  value = 0;
  std::size_t digits = 0;
  while (i < width && field[i] >= '0' && field[i] <= '7') {
    // Checked before the shift: a value above this would lose its top bits when three more are
    // moved in, and a huge number would come out small.
    if (value > (UINT64_MAX >> 3)) return false;
    value = (value << 3) | static_cast<std::uint64_t>(field[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0) return false;
  // Whatever follows the digits must be padding, so "12x" or an "8" among the digits makes the
  // whole field invalid instead of ending the number early.
  for (; i < width; ++i)
    if (field[i] != 0 && field[i] != ' ') return false;
  return true;
}

// The sum covers all 512 header bytes as unsigned values, with the eight bytes of the checksum
// field (148 to 155) counted as spaces. makeUstarHeader fills the field with spaces before it sums
// for the same reason: the sum cannot include itself.
bool verifyTarHeaderChecksum(const unsigned char *header) {
  std::uint64_t stored = 0;
  if (!parseTarNumber(header + 148, 8, stored)) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
  return stored == sum;
}

std::string fieldText(const unsigned char *field, std::size_t width) {
  // A field filled to its full width has no NUL; find then answers the end of the field, and the
  // text is the whole width.
  const auto *end = std::find(field, field + width, 0);
  return std::string(reinterpret_cast<const char *>(field), static_cast<std::size_t>(end - field));
}

// The name of a ustar header: the prefix field (up to 155 bytes), "/" and the
// name field (up to 100 bytes), or the name field alone without a prefix.
std::string readTarEntryName(const unsigned char *header) {
  const std::string name = fieldText(header, 100);
  const std::string prefix = fieldText(header + 345, 155);
  return prefix.empty() ? name : prefix + "/" + name;
}

bool isZeroBlock(const unsigned char *block) {
  return std::all_of(block, block + kBlock, [](unsigned char c) { return c == 0; });
}

// Rounds up to whole blocks: 0 stays 0, 1 and 512 give 512, 513 gives 1024. A size within 511 of
// the 64-bit limit would wrap, so the walk first checks the size against the bytes that remain.
std::uint64_t paddedSize(std::uint64_t size) { return (size + kBlock - 1) / kBlock * kBlock; }

// What an extended header (pax "x", or GNU "L" and "K") says of the entry
// that follows it.
struct ExtendedRecords {
  std::optional<std::string> path;
  // Kept so that a link header counts as pending; no link is ever made from it, as link entries
  // are refused by their type.
  std::optional<std::string> linkPath;
  std::optional<std::uint64_t> size;
  std::optional<TarTime> time;
  // Set by any "GNU.sparse." key. The stored bytes of such an entry are not plainly the file's
  // contents, so the walk refuses it as type "S".
  bool sparse = false;
  // True while some header still waits for its entry; the walk uses it to refuse an archive that
  // ends in between. An empty path counts too, since the optional is set.
  bool any() const { return path || linkPath || size || time || sparse; }
};

bool parseDecimal(std::string_view text, std::uint64_t &value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    // The bound leaves room for the largest next digit, 9, whatever digit comes, so the line below
    // cannot overflow. The price is that the last few values under the 64-bit limit are refused as
    // well.
    if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

// A pax time: decimal seconds, maybe negative, maybe with a fraction.
bool parsePaxTime(std::string_view text, TarTime &time) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t dot = text.find('.');
  std::uint64_t seconds = 0;
  // The limit of 2^62 keeps the seconds well inside a signed 64-bit number, so that the cast and
  // the negation below cannot overflow. Without a dot, substr takes the whole text.
  if (!parseDecimal(text.substr(0, dot), seconds) || seconds > (std::uint64_t{1} << 62)) return false;
  std::uint32_t nanoseconds = 0;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = text.substr(dot + 1);
    if (fraction.empty()) return false;
    // The first digit after the dot is worth 100,000,000 nanoseconds and each further one a tenth
    // of that: ".25" gives 200,000,000 + 50,000,000. After nine digits the scale is 0, so further
    // digits are still checked but add nothing.
    std::uint32_t scale = 100000000;
    for (char c : fraction) {
      if (c < '0' || c > '9') return false;
      nanoseconds += static_cast<std::uint32_t>(c - '0') * scale;
      scale /= 10;
    }
  }
  time.seconds = negative ? -static_cast<std::int64_t>(seconds) : static_cast<std::int64_t>(seconds);
  time.nanoseconds = negative ? 0 : nanoseconds;
  return true;
}

// The records "<length> <key>=<value>\n" of a pax header; global ones
// (type "g") are checked and then left aside.
bool parsePaxRecords(const unsigned char *data, std::uint64_t size, ExtendedRecords &records) {
  const std::string_view text(reinterpret_cast<const char *>(data), static_cast<std::size_t>(size));
  std::size_t at = 0;
  // A NUL where a record would start ends the list, so data filled up with NUL bytes is accepted.
  while (at < text.size() && text[at] != '\0') {
    const std::size_t space = text.find(' ', at);
    std::uint64_t length = 0;
    // The length counts the whole record, its own digits included. It must stay within the data
    // and leave at least two bytes after the space, so that the record below is never empty and
    // back() is valid. For "6 a=b\n" it is 6: one digit, the space and four bytes.
    if (space == std::string_view::npos || !parseDecimal(text.substr(at, space - at), length) ||
        length > text.size() - at || length < space - at + 3)
      return false;
    const std::string_view record = text.substr(space + 1, at + length - space - 1);
    at += length;
    if (record.back() != '\n') return false;
    const std::size_t equals = record.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    const std::string_view key = record.substr(0, equals);
    // The value lies between the "=" and the final newline, hence the 2. The newline was checked
    // above, so the "=" stands before it and the subtraction cannot go below 0. The value may
    // itself contain "=" or a newline, as only the length ends a record.
    const std::string_view value = record.substr(equals + 1, record.size() - equals - 2);
    if (key == "path") {
      records.path = std::string(value);
    } else if (key == "linkpath") {
      records.linkPath = std::string(value);
    } else if (key == "size") {
      std::uint64_t parsed = 0;
      // A bad size fails the archive, because the place of the next header depends on it. A bad
      // mtime below is merely left out, and the entry falls back to the time in its ustar header.
      if (!parseDecimal(value, parsed)) return false;
      records.size = parsed;
    } else if (key == "mtime") {
      TarTime time;
      if (parsePaxTime(value, time)) records.time = time;
    } else if (key.substr(0, 11) == "GNU.sparse.") {
      records.sparse = true;
    }
  }
  return true;
}

// What an entry type that is not extracted is, for its message.
std::string describeTarType(char type) {
  const char *what = "an unknown type";
  switch (type) {
  case '1': what = "a hard link"; break;
  case '2': what = "a symbolic link"; break;
  case '3': what = "a character device"; break;
  case '4': what = "a block device"; break;
  case '6': what = "a FIFO"; break;
  case '7': what = "a contiguous file"; break;
  case 'D': what = "a GNU folder listing"; break;
  case 'M': what = "a GNU multi-volume continuation"; break;
  case 'N': what = "a GNU old long name"; break;
  case 'S': what = "a GNU sparse file"; break;
  case 'V': what = "a GNU volume header"; break;
  default: break;
  }
  const auto byte = static_cast<unsigned char>(type);
  // A printable type byte is shown as it is; a space, a control byte or one above 0x7E goes
  // through displayEntryName like an entry name does.
  std::string shown = byte > 0x20 && byte < 0x7F ? std::string(1, type) : displayEntryName(std::string(1, type));
  return shown + " (" + what + ")";
}

// A name of "." elements only ("./" of an archive of "."): the folder the
// archive unpacks into.
bool namesTheArchiveRoot(std::string_view name) {
  if (name.empty()) return false;
  std::size_t at = 0;
  // The bound is inclusive so that the element after a final "/" is looked at too. For "./." the
  // elements are "." and "."; then at is 4, past the size of 3, and the loop ends. An element such
  // as ".." ends it with false.
  while (at <= name.size()) {
    const std::size_t slash = std::min(name.find('/', at), name.size());
    const std::string_view element = name.substr(at, slash - at);
    if (!element.empty() && element != ".") return false;
    at = slash + 1;
  }
  // Empty elements pass the loop, so "//." gets here; requiring a leading "." keeps names that
  // begin with "/" from counting as the root.
  return name.front() == '.';
}

// One walk over the headers, shared by validation and extraction: calls
// visit(entry) for each file or folder after its checks. Extended headers
// (pax, GNU long names) give the entry that follows them its name, size and
// time.
template <typename Visit>
bool walkTarArchive(const std::vector<unsigned char> &archive, std::string &error, Visit visit) {
  // At the top of each round at least one whole block lies at offset. The size check below
  // establishes this and the last check of the round keeps it, so a header can be read without a
  // further test.
  std::uint64_t offset = 0;
  if (archive.size() < kBlock) return failWith(error, "TAR archive has no end marker");
  // Filled by one or more extended headers in a row, used by the next file or folder and then
  // emptied.
  ExtendedRecords pending;
  for (;;) {
    const unsigned char *header = archive.data() + offset;
    // One zero block ends the walk, and whatever follows it is not looked at. The writer ends its
    // archives with two.
    if (isZeroBlock(header)) {
      if (pending.any()) return failWith(error, "TAR extended header has no entry");
      return true;
    }
    if (!verifyTarHeaderChecksum(header)) return failWith(error, "Invalid TAR header checksum");
    const char type = static_cast<char>(header[156]);
    const bool extended = type == 'x' || type == 'g' || type == 'L' || type == 'K';
    TarEntryView entry;
    entry.type = type;
    if (!extended) {
      // The path of an extended header replaces the ustar name entirely. Final slashes are dropped
      // before the checks, since the type and not the name says whether the entry is a folder.
      entry.name = pending.path ? *pending.path : readTarEntryName(header);
      while (!entry.name.empty() && entry.name.back() == '/') entry.name.pop_back();
      entry.isRoot = type == '5' && namesTheArchiveRoot(entry.name);
      if (!entry.isRoot) {
        if (!isSafeTarEntryName(entry.name)) return failWith(error, "Unsafe TAR entry name");
        if (hasControlCharacter(entry.name))
          return failWith(error, kTarNameControlCharacter + displayEntryName(entry.name));
      }
    }
    std::uint64_t size = 0;
    if (!parseTarNumber(header + 124, 12, size)) return failWith(error, "Invalid TAR entry size");
    // An extended header's own data is measured by its ustar field; the pending size belongs to
    // the entry after it. It must be applied before the bounds check, because it also decides
    // where the next header is.
    if (!extended && pending.size) size = *pending.size;
    const std::uint64_t dataStart = offset + kBlock;
    // Compared by subtraction, since dataStart + size could wrap for a huge size. dataStart is at
    // most the archive size, so the difference cannot go below 0.
    if (size > archive.size() - dataStart) return failWith(error, "Truncated TAR entry");
    const unsigned char *data = archive.data() + dataStart;
    if (extended) {
      if (type == 'x') {
        if (!parsePaxRecords(data, size, pending)) return failWith(error, "Invalid TAR extended header");
      } else if (type == 'g') {
        // Parsed into a throwaway object so that global records are checked yet neither change nor
        // clear what is pending for the next entry.
        ExtendedRecords global;
        if (!parsePaxRecords(data, size, global)) return failWith(error, "Invalid TAR extended header");
      } else {
        // The long name ends at its first NUL, or at the end of the data when there is none.
        const auto *end = std::find(data, data + size, 0);
        std::string text(reinterpret_cast<const char *>(data), static_cast<std::size_t>(end - data));
        (type == 'L' ? pending.path : pending.linkPath) = std::move(text);
      }
    } else {
      // Only a plain file is turned into "S"; the check below then refuses it with the sparse file
      // message. Other types keep the message of their own.
      if (pending.sparse && (type == '0' || type == '\0')) entry.type = 'S';
      if (entry.type != '\0' && entry.type != '0' && entry.type != '5')
        return failWith(error, "Unsupported TAR entry type " + describeTarType(entry.type) + ": " +
                                   displayEntryName(entry.name));
      entry.data = data;
      entry.size = size;
      std::uint64_t seconds = 0;
      if (pending.time) {
        // The extended time goes first because it can hold fractions and values the ustar field
        // cannot. A ustar field that does not parse leaves the time empty and is no error.
        entry.time = *pending.time;
      } else if (parseTarNumber(header + 136, 12, seconds) && seconds <= (std::uint64_t{1} << 62)) {
        entry.time = TarTime{static_cast<std::int64_t>(seconds), 0};
      }
      // Cleared before the visit so that nothing carries over to the next entry; entry has its own
      // copies of the name and time.
      pending = ExtendedRecords();
      // The walk adds no message here: a visitor that answers false must have set error itself.
      if (!visit(entry)) return false;
    }
    // The padding must be present as well, even after the last data. With this passed, the new
    // offset is at most the archive size and the subtraction after it cannot wrap.
    if (paddedSize(size) > archive.size() - dataStart) return failWith(error, "Truncated TAR entry padding");
    offset = dataStart + paddedSize(size);
    if (archive.size() - offset < kBlock) return failWith(error, "TAR archive has no end marker");
  }
}

// Lets the archive and gzip writers, which know only ByteSink, write into the new file. It holds a
// reference, so the ArchiveOutput must outlive it.
class OutputByteSink final : public ByteSink {
public:
  explicit OutputByteSink(ArchiveOutput &output) : output_(output) {}
  bool write(const void *data, std::size_t size) override { return output_.write(data, size); }

private:
  ArchiveOutput &output_;
};

} // namespace

bool isSafeTarEntryName(const std::string &name) {
  // Runs the same conversion that extraction uses and drops the path. A name that passes here
  // therefore converts again in extractTarArchive, which does not check the answer.
  fs::path relative;
  return entryNameToRelativePath(name, relative);
}

namespace {

// The status of an entry to archive (links followed), or its message naming it.
bool inspectTarSource(const fs::path &path, const std::string &name, platform::FileStat &status, std::string &error) {
  std::error_code statusError;
  if (platform::statFile(path, status, statusError)) return true;
  return failWith(error, kSourceEntryNotInspectable + displayEntryName(name) + ": " + platform::errorText(statusError));
}

} // namespace

// A file gives one entry under its own name. A folder gives an entry for each file and folder
// below it, named relative to it, and none for itself.
bool collectTarEntries(const fs::path &source, std::vector<TarSourceEntry> &entries, std::string &error) {
  entries.clear();
  platform::FileStat status;
  if (!platform::statFile(source, status)) return failWith(error, "Archive source does not exist");
  if (status.isRegularFile) {
    // A source written with a final separator has an empty filename, so the separators are dropped
    // first to find the name; the entry still keeps the path as given.
    fs::path named = source;
    while (!named.has_filename() && named.has_relative_path()) named = named.parent_path();
    const std::string name = pathToSlashUtf8(named.filename());
    if (!isPortableArchiveName(name)) return failWith(error, kArchiveNameNotPortable + displayEntryName(name));
    entries.push_back({source, name, false, {status.modifiedSeconds, status.modifiedNanoseconds}});
    return true;
  }
  if (!status.isDirectory) return failWith(error, "Archive source must be a file or directory");
  std::error_code walkError;
  fs::recursive_directory_iterator walk(source, fs::directory_options::none, walkError);
  if (walkError) return failWith(error, "Cannot enumerate archive source");
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(walkError)) {
    if (walkError) break;
    std::string name = pathToSlashUtf8(compiler::lexicallyRelativeLongPathAware(walk->path(), source));
    // An empty relative name would make an entry that no reader could place, so it is left out.
    if (name.empty()) continue;
    if (!isPortableArchiveName(name)) return failWith(error, kArchiveNameNotPortable + displayEntryName(name));
    // A link is archived as what it leads to (a folder it leads to is not entered).
    platform::FileStat item;
    if (!inspectTarSource(walk->path(), name, item, error)) return false;
    const TarTime time{item.modifiedSeconds, item.modifiedNanoseconds};
    if (item.isDirectory) {
      // The final "/" marks a folder in the header name and also takes part in the sort below.
      entries.push_back({walk->path(), name + "/", true, time});
    } else if (item.isRegularFile) {
      // What is neither a file nor a folder, such as a socket or a device, gets no entry and
      // causes no failure.
      entries.push_back({walk->path(), name, false, time});
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop can finish as if the
  // walk were complete. This check tells the two apart and drops the partial list.
  if (walkError) {
    entries.clear();
    return failWith(error, "Cannot enumerate archive source");
  }
  // Folder iteration has no defined order; sorting by name makes the order of entries independent
  // of the file system.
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
  // Never at a folder's final "/": the name field would be empty.
  const std::size_t last = name.size() >= 2 ? name.size() - 2 : 0;
  // Goes from the rightmost usable slash to the left, so the longest prefix that fits wins. A
  // 160-byte name with slashes at 50 and 90 splits at 90: a prefix of 90 bytes and a name of 69.
  // With the slash at 50 alone, 109 bytes would remain and the split fails. A slash at 0 is not
  // used, since it would leave the prefix empty and lose the slash.
  for (std::size_t slash = name.rfind('/', last); slash != std::string::npos && slash > 0;
       slash = name.rfind('/', slash - 1)) {
    if (slash <= 155 && name.size() - slash - 1 <= 100) {
      prefixPart = name.substr(0, slash);
      namePart = name.substr(slash + 1);
      return true;
    }
  }
  return false;
}

bool makeUstarHeader(const std::string &name, std::uint64_t size, char type, unsigned mode, std::uint64_t mtime,
                     unsigned char (&header)[512], std::string &error) {
  std::memset(header, 0, sizeof header);
  std::string namePart;
  std::string prefixPart;
  if (!splitUstarName(name, namePart, prefixPart)) return failWith(error, "TAR entry name is too long");
  // No length test is needed here or for the prefix below: splitUstarName gives at most 100 and
  // 155 bytes. A name of exactly 100 bytes fills its field without a NUL.
  std::memcpy(header, namePart.data(), namePart.size());
  if (!writeTarOctalField(header + 100, 8, mode, error)) return false;
  std::memcpy(header + 108, "0000000", 7);
  std::memcpy(header + 116, "0000000", 7);
  if (!writeTarOctalField(header + 124, 12, size, error)) return false;
  if (!writeTarOctalField(header + 136, 12, mtime, error)) return false;
  // The checksum field must hold spaces while the sum is taken, and every other field must be
  // written before it; a later change to any byte would make verifyTarHeaderChecksum refuse the
  // header.
  std::memset(header + 148, ' ', 8);
  header[156] = static_cast<unsigned char>(type);
  // Six bytes, so the NUL that ends "ustar" is copied too; the version "00" after it is copied
  // without one.
  std::memcpy(header + 257, "ustar", 6);
  std::memcpy(header + 263, "00", 2);
  std::memcpy(header + 345, prefixPart.data(), prefixPart.size());
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  char checksum[8];
  // Six digits always suffice: 512 bytes of 255 add up to 130,560, which is 377000 in octal. The
  // field then ends with a NUL and a space.
  std::snprintf(checksum, sizeof checksum, "%06o", sum);
  std::memcpy(header + 148, checksum, 6);
  header[154] = '\0';
  header[155] = ' ';
  return true;
}

bool makeUstarHeader(const std::string &name, std::uint64_t size, unsigned char (&header)[512], std::string &error) {
  return makeUstarHeader(name, size, '0', 0644, 0, header, error);
}

namespace {

// The most a 12-byte field holds beside its NUL: 8,589,934,591, one less than 8 GiB.
constexpr std::uint64_t kLargestOctal11 = 077777777777ull;
constexpr const char *kPaxHeaderName = "././@PaxHeader";

// One pax record "<length> <key>=<value>\n", the length counting itself.
std::string paxRecord(std::string_view key, std::string_view value) {
  // The 3 stands for the space, the "=" and the newline.
  const std::size_t rest = key.size() + value.size() + 3;
  // The length includes its own digits, so it is corrected until it agrees with itself. With rest
  // 98 the first try is 99; two digits make 100, three digits make 101, and 101 stays, which is
  // the answer.
  std::size_t length = rest + 1;
  while (std::to_string(length).size() + rest != length) length = std::to_string(length).size() + rest;
  return std::to_string(length) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

bool writeZeros(ByteSink &sink, std::uint64_t count) {
  static const unsigned char zeros[kBlock] = {};
  while (count > 0) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, kBlock));
    if (!sink.write(zeros, step)) return false;
    count -= step;
  }
  return true;
}

// The header of one entry: a ustar header, after a pax header for what the
// ustar fields cannot hold (a name that does not split, a size or time
// beyond eleven octal digits), as tar and python3 write them.
bool writeTarEntryHeader(ByteSink &sink, const std::string &name, std::uint64_t size, char type, unsigned mode,
                         const TarTime &time, std::string &error) {
  std::string records;
  std::string namePart;
  std::string prefixPart;
  std::string ustarName = name;
  if (!splitUstarName(name, namePart, prefixPart)) {
    records += paxRecord("path", name);
    // The first 100 bytes fit the name field without a split, so the header below can be made; a
    // reader that knows pax takes the full name from the record.
    ustarName = name.substr(0, 100);
  }
  std::uint64_t ustarSize = size;
  if (size > kLargestOctal11) {
    // A size of 8,589,934,592 gives the record "19 size=8589934592\n" and a ustar field of 0. The
    // walk reads the size back from the record, so the 0 does not mislead it.
    records += paxRecord("size", std::to_string(size));
    ustarSize = 0;
  }
  std::uint64_t ustarTime = time.seconds < 0 ? 0 : static_cast<std::uint64_t>(time.seconds);
  if (time.seconds < 0 || ustarTime > kLargestOctal11) {
    // Times before 1970 take this way too, as the octal field has no sign. Only whole seconds are
    // written; nanoseconds are not.
    records += paxRecord("mtime", std::to_string(time.seconds));
    ustarTime = 0;
  }
  unsigned char header[512];
  if (!records.empty()) {
    if (!makeUstarHeader(kPaxHeaderName, records.size(), 'x', 0644, ustarTime, header, error)) return false;
    // The records are the data of their own entry, so they are padded to a full block; otherwise
    // the real header would not start on a block boundary.
    if (!sink.write(header, sizeof header) || !sink.write(records.data(), records.size()) ||
        !writeZeros(sink, paddedSize(records.size()) - records.size()))
      return failWith(error, "Cannot finalize archive");
  }
  if (!makeUstarHeader(ustarName, ustarSize, type, mode, ustarTime, header, error)) return false;
  if (!sink.write(header, sizeof header)) return failWith(error, "Cannot finalize archive");
  return true;
}

} // namespace

bool writeTarArchive(const fs::path &source, ByteSink &sink, std::string &error) {
  std::vector<TarSourceEntry> entries;
  if (!collectTarEntries(source, entries, error)) return false;
  std::vector<unsigned char> chunk(kTarCopyChunk);
  for (const TarSourceEntry &entry : entries) {
    if (entry.isDirectory) {
      if (!writeTarEntryHeader(sink, entry.archiveName, 0, '5', 0755, entry.time, error)) return false;
      continue;
    }
    const platform::FileDescriptor file = platform::openForReading(entry.sourcePath);
    platform::FileStat status;
    // Size and time come from the opened file, not from the listing made earlier, so the header
    // describes the very file that is read below.
    if (!file || !platform::descriptorStatus(file.get(), status)) return failWith(error, cannotRead(entry.sourcePath));
    const std::uint64_t size = status.size;
    const TarTime time{status.modifiedSeconds, status.modifiedNanoseconds};
    if (!writeTarEntryHeader(sink, entry.archiveName, size, '0', 0644, time, error)) return false;
    // Exactly the size the header gives: a file that changes meanwhile is refused.
    std::uint64_t left = size;
    for (;;) {
      // Once everything is read, one more byte is asked for to learn whether the file has grown. A
      // file of 70,000 bytes is read in 65,536 and 4,464 bytes when the reads come back full, and
      // then the extra byte must give 0.
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left == 0 ? 1 : left, chunk.size()));
      const std::int64_t got = platform::readSome(file.get(), chunk.data(), want);
      // Refuses a read error, a file that ends before its size and a file that goes on after it.
      // The header is already written by then, so a different amount of data would shift all later
      // entries.
      if (got < 0 || (got == 0 && left > 0) || (got > 0 && left == 0)) return failWith(error, cannotRead(entry.sourcePath));
      if (got == 0) break;
      if (!sink.write(chunk.data(), static_cast<std::size_t>(got))) return failWith(error, "Cannot finalize archive");
      left -= static_cast<std::uint64_t>(got);
    }
    if (!writeZeros(sink, paddedSize(size) - size)) return failWith(error, "Cannot finalize archive");
  }
  // Two zero blocks end the archive, also when it has no entries at all.
  if (!writeZeros(sink, 2 * kBlock)) return failWith(error, "Cannot finalize archive");
  return true;
}

bool readArchiveInputFile(const fs::path &path, std::vector<unsigned char> &bytes, std::string &error) {
  bytes.clear();
  const platform::FileDescriptor file = platform::openForReading(path);
  platform::FileStat status;
  if (!file || !platform::descriptorStatus(file.get(), status)) return failWith(error, cannotRead(path));
  // Tested before the resize, so that an oversized file is refused without the memory for it being
  // claimed.
  if (status.size > kMaxInputFile) return failWith(error, kArchiveTooLargeToUnpack + path.string());
  bytes.resize(static_cast<std::size_t>(status.size));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::int64_t got = platform::readSome(file.get(), bytes.data() + filled, bytes.size() - filled);
    // An end of file before the expected size is a failure like a read error. The partial bytes
    // are cleared so that no caller can take them for an archive.
    if (got <= 0) {
      bytes.clear();
      return failWith(error, cannotRead(path));
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

bool checkArchiveDestination(const fs::path &archive, bool overwrite, std::string &error) {
  platform::FileStat status;
  std::error_code statError;
  if (platform::statFile(archive, status, statError)) {
    if (!overwrite) return failWith(error, "Archive already exists");
  } else if (statError != std::errc::no_such_file_or_directory) {
    return failWith(error, "Cannot inspect archive destination");
  }
  // A bare file name has no parent path and needs no folder. The folders made here stay even if
  // the archive later fails.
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
  // This list serves only as a check; writeTarArchive collects its own when it runs.
  if (!collectTarEntries(source, entries, error)) return false;
  if (!output.create(archive, error)) return false;
  OutputByteSink fileSink(output);
  if (gzip) {
    GzipStoredWriter member(fileSink);
    if (!writeTarArchive(source, member, error)) return false;
    // The gzip member must be finished after the last TAR byte and before the commit, as its
    // ending is part of the file.
    if (!member.finish()) return failWith(error, "Cannot finalize archive");
  } else if (!writeTarArchive(source, fileSink, error)) {
    return false;
  }
  // Reached only when every byte was written; all failures above return without committing.
  return output.commit(error);
}

// Runs the full header walk and adds up the file sizes without writing anything. Folders count as
// nothing.
bool validateTarArchive(const std::vector<unsigned char> &archive, std::uint64_t maxExtractedBytes, std::string &error) {
  std::uint64_t total = 0;
  return walkTarArchive(archive, error, [&](const TarEntryView &entry) {
    if (entry.type == '5') return true;
    // total never exceeds the limit, so the subtraction cannot wrap, while total + size could.
    // With a limit of 100 and files of 60 and 50 bytes, the second is compared with 40 and
    // refused.
    if (entry.size > maxExtractedBytes - total) return failWith(error, kExtractionLimitExceeded);
    total += entry.size;
    return true;
  });
}

bool extractTarArchive(const std::vector<unsigned char> &archive, const fs::path &folder, std::string &error) {
  platform::HeldFolder staging;
  if (!staging.open(folder)) return failWith(error, "Cannot create TAR entry directory");
  // Folders get their times once nothing more is written into them.
  std::vector<std::pair<fs::path, TarTime>> folderTimes;
  const bool walked = walkTarArchive(archive, error, [&](const TarEntryView &entry) {
    fs::path relative;
    // For the root, relative stays empty, which stands for the staging folder itself; its time is
    // recorded below under that empty path.
    if (!entry.isRoot) entryNameToRelativePath(entry.name, relative);
    if (entry.type == '5') {
      if (!entry.isRoot && !staging.makeFolders(relative)) return failWith(error, "Cannot create TAR directory");
      if (entry.time) folderTimes.emplace_back(relative, *entry.time);
      return true;
    }
    // An archive need not list the folders of its files, so missing parents are made here.
    if (relative.has_parent_path() && !staging.makeFolders(relative.parent_path()))
      return failWith(error, "Cannot create TAR entry directory");
    platform::FileDescriptor file(staging.openFileForWriting(relative, false, true));
    if (!file) return failWith(error, "Cannot write TAR entry");
    bool written = platform::writeAll(file.get(), entry.data, static_cast<std::size_t>(entry.size));
    // Set after the data, since writing changes the modification time, and before the close, since
    // it needs the open descriptor.
    if (written && entry.time)
      written = platform::setModificationTimeOfDescriptor(file.get(), entry.time->seconds, entry.time->nanoseconds);
    // Closed after a failed write as well, and its answer counts, because a write error may show
    // only at the close.
    const bool closed = file.close();
    if (!written || !closed) return failWith(error, "Cannot finalize TAR entry");
    return true;
  });
  if (!walked) return false;
  // Waits until the walk is over, because each file or folder made inside a folder changes that
  // folder's modification time again.
  for (auto folderTime = folderTimes.rbegin(); folderTime != folderTimes.rend(); ++folderTime)
    staging.setModificationTime(folderTime->first, folderTime->second.seconds, folderTime->second.nanoseconds);
  return true;
}

bool unpackTarIntoDestination(const std::vector<unsigned char> &archive, const fs::path &destination, bool overwrite,
                              std::uint64_t maxExtractedBytes, std::string &error) {
  error.clear();
  if (destination.empty()) return failWith(error, "Destination path is required");
  // The whole archive is checked before anything on disk is touched, so a bad header or too large
  // a total near the end leaves no partly unpacked files.
  if (!validateTarArchive(archive, maxExtractedBytes, error)) return false;
  fs::path staging;
  if (!prepareArchiveExtraction(destination, overwrite, staging, error)) return false;
  // Entries go into the staging folder first and reach the destination only once all of them are
  // extracted. If either step fails, the staging tree is removed below and error keeps the message
  // of that step.
  if (extractTarArchive(archive, staging, error) && installExtractedDestination(staging, destination, overwrite, error))
    return true;
  removeTreeQuietly(staging);
  return false;
}

} // namespace zolv::runtime::archives
