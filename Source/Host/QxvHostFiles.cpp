// QxvHostFiles.cpp - reading a file the host is given.
#include "QxvHostFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "QxvRuleFile.h"

bool QxvHostReadFile(const std::string& path, size_t maxBytes, std::string* bytes, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > maxBytes) {
    std::fclose(f);
    *error = path + ": " + QxvRuleFileTooLarge(static_cast<uint64_t>(st.st_size), maxBytes);
    return false;
  }
  // A regular file is read by its size, a pipe in a buffer that grows; each up to one byte past the
  // limit, so that a file that grew is refused too; a buffer of the whole limit costs more than the read.
  const bool regular = S_ISREG(st.st_mode);
  constexpr size_t kPipeChunk = size_t{64} << 10;
  size_t room = std::min(maxBytes, regular ? static_cast<size_t>(st.st_size) : kPipeChunk) + 1;
  size_t n = 0;
  errno = 0;
  for (;;) {
    bytes->resize(room);
    n += std::fread(bytes->data() + n, 1, room - n, f);
    if (n < room || room > maxBytes) break;  // the end, a failure, or past the limit
    room = std::min(room * 2, maxBytes + 1);
  }
  const int readError = std::ferror(f) ? errno : 0;
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    *error = "cannot read " + path + (readError ? std::string(": ") + std::strerror(readError) : std::string());
    return false;
  }
  if (n > maxBytes) {
    *error = path + ": the file has more than " + std::to_string(maxBytes) + " bytes, the most the host reads";
    return false;
  }
  bytes->resize(n);
  return true;
}
