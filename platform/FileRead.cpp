/*
 * Reads a whole regular file into a string and, on request, insists on who owns it and who may
 * write it. The public readers share one routine that opens the path once and then checks and
 * reads through that descriptor, so the checks concern the very file that is read.
 * ownerOnlyWritableFileTrust applies the same ownership and mode rules to the path alone, without
 * opening it.
 */
#include "platform/FileRead.h"

#include "platform/FileDescriptor.h"
#include "platform/FileStat.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zolv::platform {

namespace {

bool readRegularFile(const std::filesystem::path &path, std::string &out, bool ownerOnlyWritable,
                     FileStat *status = nullptr) {
  // Non-blocking, so that opening a pipe cannot wait for a writer.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return false;

  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return false;
  if (ownerOnlyWritable) {
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  }

  // The size taken above fixes how much is read: bytes appended later are left out, and a regular
  // file that reports size 0 gives an empty string and true.
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false; // error, or the file shrank: fewer bytes than its size
    done += static_cast<std::size_t>(got);
  }
  out = std::move(bytes);
  if (status != nullptr) {
    status->isRegularFile = true;
    status->isDirectory = false;
    status->writeTime = fileTimeTicks(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    status->size = static_cast<std::uint64_t>(info.st_size);
  }
  return true;
}

} // namespace

bool readFileBytes(const std::filesystem::path &path, std::string &out) { return readRegularFile(path, out, false); }

bool readFileBytes(const std::filesystem::path &path, std::string &out, FileStat &status) {
  return readRegularFile(path, out, false, &status);
}

bool readOwnerOnlyWritableFileBytes(const std::filesystem::path &path, std::string &out) {
  return readRegularFile(path, out, true);
}

FileTrust ownerOnlyWritableFileTrust(const std::filesystem::path &path) {
  struct stat info {};
  // Every failure of stat counts as Missing, also a folder on the way that may not be searched,
  // not just an absent file.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return FileTrust::Missing;
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return FileTrust::Untrusted;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FileTrust::Untrusted;
  return FileTrust::Trusted;
}

} // namespace zolv::platform
