// QxvHostFiles.h - reading a file the host is given, bytes as they stand.
#pragma once

#include <cstddef>
#include <string>

// The whole file into *bytes. A regular file larger than maxBytes is refused with its real size, without
// reading it; a pipe is read up to one byte more, and refused then. False with a one-line message that
// names the file when it cannot be opened or read, or is too large.
bool QxvHostReadFile(const std::string& path, size_t maxBytes, std::string* bytes, std::string* error);
