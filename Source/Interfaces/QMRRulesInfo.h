// QMRRulesInfo.h - the rules-information object, which receives the transaction
// cells that a rules validation collected and is handed to the host.
#pragma once

#include "QxSiblingPlaceholders.h"

// Our own: no component we talk to fixes this class or its interface.
inline constexpr CLSID CLSID_QMRRulesInfo = QxGuid("B3E1F0A2-5C47-4D8E-9A16-2F7C0D4E8B31");

// Made in process for each validation run.
// IID: our own.
struct IQMRRulesInfo : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  // slot 7: slot not fixed by the components we talk to; ours. The transaction cells collected during a rules
  // validation: eight VT_I4 arrays (scenario, year, entity, account, Custom1 to Custom4), one element per cell,
  // or eight VT_EMPTY; copied during the call.
  virtual HRESULT SetICTransDetailCells(VARIANT varScenarios, VARIANT varYears, VARIANT varEntities,
                                        VARIANT varAccounts, VARIANT varCustom1, VARIANT varCustom2, VARIANT varCustom3,
                                        VARIANT varCustom4) = 0;
  // slot 8: ours. What the last SetICTransDetailCells gave, as new copies for the caller (eight VT_EMPTY before
  // any call or after eight VT_EMPTY); the caller's VARIANTs are cleared first. For the host that received it.
  virtual HRESULT GetICTransDetailCells(VARIANT* pvarScenarios, VARIANT* pvarYears, VARIANT* pvarEntities,
                                        VARIANT* pvarAccounts, VARIANT* pvarCustom1, VARIANT* pvarCustom2,
                                        VARIANT* pvarCustom3, VARIANT* pvarCustom4) = 0;
};
QX_DECLARE_IID(IQMRRulesInfo, "B3E1F0A3-5C47-4D8E-9A16-2F7C0D4E8B31")
