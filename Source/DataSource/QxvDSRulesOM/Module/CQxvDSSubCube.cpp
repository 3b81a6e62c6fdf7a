// CQxvDSSubCube.cpp - the six exported members of the data-cube library's sub-cube class.
#include "Module/CQxvDSSubCube.h"

// Hands out the sub-cube's record count and copies its key and size, while the position and
// movement members ignore their arguments and return 0. The count goes through the header's
// overload that takes a pointer, so the two functions of one name do not recurse.
ULONG CQxvDSSubCube::GetNumRecords() {
  ULONG ulCount = 0;
  (void)GetNumRecords(&ulCount);
  return ulCount;
}

LONG CQxvDSSubCube::GetStartPositionForEnumFromIndex(CMDArrayIndex<6>&) { return 0; }

// The fields are listed by hand while the copy constructor is defaulted, so a field added to the
// class must be added here too or assignment and copying will differ. Assigning an object to
// itself changes nothing.
CQxvDSSubCube& CQxvDSSubCube::operator=(const CQxvDSSubCube& other) {
  m_lScenario = other.m_lScenario;
  m_lYear = other.m_lYear;
  m_lEntity = other.m_lEntity;
  m_lParent = other.m_lParent;
  m_lValue = other.m_lValue;
  m_ulNumRecords = other.m_ulNumRecords;
  return *this;
}

// The caller's pointer is taken by reference but left as it was, so a result of 0 does not mean
// that it now points to a record.
LONG CQxvDSSubCube::GetRecordAtCurrentPosition(CMDArrayIndex<6>*&, ...) { return 0; }

LONG CQxvDSSubCube::MoveFirst(LONG, ...) { return 0; }

LONG CQxvDSSubCube::MoveNext(LONG, ...) { return 0; }
