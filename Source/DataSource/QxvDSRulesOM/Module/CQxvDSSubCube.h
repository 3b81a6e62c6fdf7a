// CQxvDSSubCube.h - the sub-cube class of the data-cube library, whose header
// the component compiles in.
//
// The component never uses a sub-cube itself; it carries six members of the
// class in its export table because the library's header marks the class as
// exported wherever it is compiled, and the server's other modules find them
// there. Those six are defined out of line in CQxvDSSubCube.cpp so that the
// library holds them; everything else of the class stays hidden.
// A value type; not guarded.
#pragma once

#include "Caches/CMDArrayIndex.h"
#include "QxPlatform.h"

class CQxvDSSubCube {
 public:
  CQxvDSSubCube() = default;
  CQxvDSSubCube(const CQxvDSSubCube&) = default;

  // The record count that the library's own count writes (0 when it writes
  // none); its status result is not examined.
  QXP_API ULONG GetNumRecords();
  QXP_API LONG GetStartPositionForEnumFromIndex(CMDArrayIndex<6>& index);
  // Copies every field of the other sub-cube; returns this one.
  QXP_API CQxvDSSubCube& operator=(const CQxvDSSubCube& other);
  QXP_API LONG GetRecordAtCurrentPosition(CMDArrayIndex<6>*& pIndex, ...);
  QXP_API LONG MoveFirst(LONG lPosition, ...);
  QXP_API LONG MoveNext(LONG lPosition, ...);

  // The library's own count: writes the records of the sub-cube.
  LONG GetNumRecords(ULONG* pulCount) const {
    if (!pulCount) return E_POINTER;
    *pulCount = m_ulNumRecords;
    return S_OK;
  }

  // The sub-cube's key (S, Y, E, Par, V) and size.
  LONG m_lScenario = -1;
  LONG m_lYear = -1;
  LONG m_lEntity = -1;
  LONG m_lParent = -1;
  LONG m_lValue = -1;
  ULONG m_ulNumRecords = 0;
};
