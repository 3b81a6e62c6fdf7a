// QxvDSSQL.h - the SQL component: held by the rules object, never called.
#pragma once

#include "QxSiblingPlaceholders.h"

// The host's SQL object.
struct IQxvDSSQL : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
};
QX_DECLARE_IID(IQxvDSSQL, "5EF95A4E-7C62-11D2-B436-006008B6FD2D")
