// Open files and folders by descriptor: the one owner of a descriptor (closed
// on every way out) and the reads, writes and status queries of the code
// that works through descriptors (archives, digests of files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/FileStat.h"

namespace zolv::platform {

// Owns one descriptor (-1: none) and closes it when it goes.
class FileDescriptor {
public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.release()) {}
  FileDescriptor &operator=(FileDescriptor &&other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Gives the descriptor up without closing it.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the one held (errors ignored) and holds fd instead.
  void reset(int fd = -1) noexcept;
  // Closes the descriptor now: false when there was none or the close
  // reported an error (written bytes that may not have reached the file).
  bool close() noexcept;

private:
  int fd_ = -1;
};

// The file at path opened for reading (not inherited by child processes);
// an invalid descriptor when it cannot be opened.
FileDescriptor openForReading(const std::filesystem::path &path);

// Up to count bytes read from the descriptor's position: how many (0 at the
// end), -1 on an error. An interrupted read is retried.
std::int64_t readSome(int fd, void *buffer, std::size_t count);
// The same at an offset, without using or moving the position, so that
// threads share one descriptor.
std::int64_t readSomeAt(int fd, void *buffer, std::size_t count, std::uint64_t offset);
// Writes every byte (interrupted and partial writes continued); false on an error.
bool writeAll(int fd, const void *data, std::size_t size);

// The status of the open file (as statFile gives it for a path); false when
// it cannot be read.
bool descriptorStatus(int fd, FileStat &out);

// Files of the C library, with 64-bit positions.
// Moves the position to the offset from the start; false on failure.
bool seekStreamFile(std::FILE *file, std::uint64_t offset);
// The length of the file, its buffer flushed (the position is left at the
// end); -1 when it cannot be had.
std::int64_t streamFileLength(std::FILE *file);
// The status of the open file; false when it cannot be read.
bool streamFileStatus(std::FILE *file, FileStat &out);

} // namespace zolv::platform
