// QxvHostFiles.cpp - reading a file the host is given.
#include "QxvHostFiles.h"

#include <sys/stat.h>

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
  bytes->resize(maxBytes + 1);
  errno = 0;
  const size_t n = std::fread(bytes->data(), 1, bytes->size(), f);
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
