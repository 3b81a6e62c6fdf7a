// FuzzSupport.h - how the fuzz targets turn bytes into text and a number format.
//
// The first byte chooses: bits 0-1 the number format (C locale; decimal
// comma with "." grouping; decimal point with "," grouping), bit 2 the
// encoding of the rest (each byte one character, else UTF-16 little-endian
// pairs), the higher bits whatever the target makes of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QxPlatform.h"

inline void QxFuzzSetNumberFormat(uint8_t mode) {
  switch (mode % 3) {
    case 0: QxTestSetNumberFormat(".", ""); break;
    case 1: QxTestSetNumberFormat(",", "."); break;
    default: QxTestSetNumberFormat(".", ","); break;
  }
}

inline std::u16string QxFuzzText(uint8_t mode, const uint8_t* data, size_t size) {
  std::u16string text;
  if (mode & 4) {
    for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else {
    for (size_t i = 0; i < size; ++i) text += static_cast<char16_t>(data[i]);
  }
  return text;
}

// A broken property is a finding, as a crash is.
#define QX_FUZZ_CHECK(cond) \
  do {                      \
    if (!(cond)) std::abort(); \
  } while (0)
