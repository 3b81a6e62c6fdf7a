// QxvDSSystemInfo.h - the system-information component: localized message texts.
#pragma once

#include "QxSiblingPlaceholders.h"

// The host's system-information object.
struct IQxvDSSystemInfo : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  QX_PLACEHOLDER_SLOT(7)
  QX_PLACEHOLDER_SLOT(8)
  QX_PLACEHOLDER_SLOT(9)
  QX_PLACEHOLDER_SLOT(10)
  QX_PLACEHOLDER_SLOT(11)
  QX_PLACEHOLDER_SLOT(12)
  QX_PLACEHOLDER_SLOT(13)
  QX_PLACEHOLDER_SLOT(14)
  // slot 15. A localized message text; the third argument is 0.
  virtual HRESULT GetResourceString(LONG lLanguageID, LONG lMessageID, LONG lReserved, BSTR* pbstrText) = 0;
  // slot 16: slot not fixed by the components we talk to; ours. Description of an HRESULT for a finding: the
  // pending error description (null when none) and a default text go in; the description VARIANT holds the text.
  virtual HRESULT GetErrorDescription(LONG lLanguageID, HRESULT hr, BSTR bstrPendingDescription, BSTR bstrDefaultText,
                                      VARIANT* pvarDescription, VARIANT* pvarDetails) = 0;
};
QX_DECLARE_IID(IQxvDSSystemInfo, "8C290811-8D2E-11D2-B44D-006008B6FD2D")
