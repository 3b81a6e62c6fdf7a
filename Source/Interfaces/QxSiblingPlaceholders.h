// QxSiblingPlaceholders.h - vtable places of sibling operations the component never calls.
//
// A sibling interface must keep every slot up to its last used one, because
// the component calls by slot. Operations it does not call stand in as
// placeholders that answer E_NOTIMPL, so implementations need not write them.
#pragma once

#include "QxPlatform.h"

#define QX_PLACEHOLDER_SLOT(n) \
  virtual HRESULT Slot##n##_NotUsed() { return E_NOTIMPL; }
