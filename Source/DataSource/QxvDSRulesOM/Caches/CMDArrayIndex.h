// CMDArrayIndex.h - the six-member key of a cell within a data unit.
//
// CMDArrayIndex<6> holds account, ICP and Custom1 to Custom4 in that order
// (detail order). The expression engine keys the records of its data caches
// with it and merges two caches in key order, so the order is total and
// fixed: lexicographic over the values read as unsigned 32-bit numbers,
// which puts the open marker -2 and the constant marker -5 after every real
// member ID, and system members (from 0x7F000000) after ordinary ones. A
// plain value type; it belongs to the data-cube library whose header the
// component compiles in.
#pragma once

#include <cstdint>

#include "QxPlatform.h"

template <USHORT N>
class CMDArrayIndex {
 public:
  // The values are cleared whatever the flag says: a key made for the caller
  // to fill would otherwise start with whatever the stack held.
  explicit CMDArrayIndex(BOOL bClear = TRUE) noexcept {
    (void)bClear;
    for (LONG& v : m_values) v = 0;
  }

  // A position of N or more is ignored.
  void SetAt(USHORT nPosition, LONG lValue) noexcept {
    if (nPosition < N) m_values[nPosition] = lValue;
  }
  // A position of N or more gives -1.
  LONG GetAt(USHORT nPosition) const noexcept { return nPosition < N ? m_values[nPosition] : -1; }

  // -1, 0 or 1 as this key sorts before, with or after the other; the
  // context is ignored.
  SHORT Compare(const CMDArrayIndex& other, LONG lContext = 0) const noexcept {
    (void)lContext;
    for (USHORT i = 0; i < N; ++i) {
      const uint32_t a = static_cast<uint32_t>(m_values[i]), b = static_cast<uint32_t>(other.m_values[i]);
      if (a < b) return -1;
      if (a > b) return 1;
    }
    return 0;
  }

 private:
  LONG m_values[N];
};
