// QxvDSPElims.h - the elimination component, which receives the eliminations of a
// consolidation.
#pragma once

#include "QxSiblingPlaceholders.h"

// The elimination object that the host hands over with the statutory members.
struct IQxvDSPElims : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  // slot 7: slot not fixed by the components we talk to; ours. One elimination amount of the current entity,
  // booked through the immediate child lDestEntity; the two constants are -1 and 0.
  virtual HRESULT AddElimination(LONG lEntity, LONG lDestEntity, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2,
                                 LONG lCustom3, LONG lCustom4, DOUBLE dAmount, LONG lReserved1, LONG lReserved2) = 0;
};
QX_DECLARE_IID(IQxvDSPElims, "66433BE6-E657-11D4-996C-001083786785")
