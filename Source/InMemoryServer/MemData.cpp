// MemData.cpp - the in-memory data component.
#include "MemData.h"

#include "MemCalcStatus.h"
#include "MemSupport.h"

// Appends in the order given and stops at the first SetData that fails; cells added before that
// stay in the buffer, so a failed call may leave it partly filled.
HRESULT QxMemAppendCells(IUnknown* pIUnkBuffer, std::span<const std::pair<CMemCellKey, CMemCell>> cells) {
  if (!pIUnkBuffer) return E_POINTER;
  QxComPtr<IQxvMDDataBuffer> buffer;
  HRESULT hr = pIUnkBuffer->QueryInterface(IID_IQxvMDDataBuffer, buffer.PutVoid());
  if (FAILED(hr)) return hr;
  // Covers an object that reports success but hands back no pointer.
  if (!buffer) return E_NOINTERFACE;
  for (const auto& [k, c] : cells) {
    LONG count = 0;
    // The no-data flag follows from the value itself, not from the cell's status. The count is an
    // output SetData wants and is not used here.
    hr = buffer->SetData(k[kS], k[kY], k[kP], k[kW], k[kE], k[kPar], k[kV], k[kA], k[kI], k[kC1], k[kC2], k[kC3],
                         k[kC4], c.value, QxIsNoData(c.value) ? VARIANT_TRUE : VARIANT_FALSE, VARIANT_FALSE,
                         &count);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// False for an account the application does not know; otherwise the account must be marked as
// consolidated and must not be a system account.
bool QxMemConsolidates(const CMemApplication& app, const CMemCellKey& k) {
  const CMemMember* a = app.Member(kMemDimAccount, k[kA]);
  return a && a->account.isConsolidated &&
         !QxvIsSystemAccount(k[kA]);
}

namespace {

// The value member a relative one (9 to 11 the parent's, 12 to 14 the
// entity's currency group: total, adjustments, currency) stands for in a
// read; any other value, or one whose owner has no currency, as it is.
LONG ResolveRelativeValue(const CMemApplication& app, LONG entity, LONG parent, LONG value) {
  // Worked case: value 13 with an entity whose currency member is 17 gives 17 - 2 + (13 - 9) % 3 =
  // 16, the adjustments. 12 gives 15 and 14 gives 17; 9 to 11 yield the same offsets from the
  // parent's currency.
  if (value < 9 || value > 14) return value;
  const CMemMember* owner = app.Member(kMemDimEntity, value <= 11 ? parent : entity);
  if (!owner) return value;
  // The currency member is the last of its run of three, so subtracting 2 reaches the total. A
  // result below the first group means the owner has no currency.
  const LONG currency = app.EntityCurrencyValueMember(*owner);
  return currency < kMemValueFirstCurrencyGroup ? value : currency - 2 + (value - 9) % 3;
}

}  // namespace

// Checks the members that name a data unit, taking kMemOpen as valid for each and 0 as valid for
// the entity. The parent is not looked at. Callers that need a concrete member must test for
// kMemOpen themselves, as GetCalcStatus does.
bool CMemData::KnownDataUnit(LONG s, LONG y, LONG p, LONG w, LONG e, LONG v) const {
  auto ok = [this](LONG dim, LONG id) { return id == kMemOpen || m_app->Member(dim, id) != nullptr; };
  return ok(kMemDimScenario, s) && ok(kMemDimYear, y) && ok(kMemDimPeriod, p) && ok(kMemDimView, w) &&
         (e == 0 || ok(kMemDimEntity, e)) && ok(kMemDimValue, v);
}

// Shared by the four buffer loaders. The members are checked as the caller gave them, before a
// relative value is replaced, so the relative member itself has to exist.
HRESULT CMemData::Load(const CMemCellKey& pattern, IUnknown* pIUnkBuffer, bool exceptICPNone, bool consolidatable) {
  if (!pIUnkBuffer) return E_POINTER;
  if (!KnownDataUnit(pattern[kS], pattern[kY], pattern[kP], pattern[kW], pattern[kE], pattern[kV])) return E_INVALIDARG;
  // A relative value member loads the cells it stands for, as a read does.
  CMemCellKey resolved = pattern;
  resolved[kV] = ResolveRelativeValue(*m_app, pattern[kE], pattern[kPar], pattern[kV]);
  // Accepts every value because, unlike a cube, this component is not tied to one value group; the
  // pattern alone decides.
  return QxMemLoadMatching(*m_app, resolved, pIUnkBuffer, exceptICPNone, consolidatable, [](LONG) { return true; });
}

// A missing cell is S_OK with the no-data value and the preset status 0x02, so the result code
// does not tell whether data was found.
HRESULT CMemData::ReadCell(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                           LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                           LONG lCustom4, LONG, LONG, LONG, DOUBLE, DOUBLE* pdValue, LONG* plStatus) {
  QxMemPreset(pdValue, 0.0);
  QxMemPreset(plStatus, 0x02);
  QX_MEM_OP("IQxvDSData2::ReadCell");
  if (!pdValue || !plStatus) return E_POINTER;
  if (!KnownDataUnit(lScenario, lYear, lPeriod, lView, lEntity, lValue) || lScenario == kMemOpen) return E_INVALIDARG;
  // Comes after the check and before the lookup: from here on the cell of the actual currency is
  // read, so the relative members never reach GetCell unless their owner is unknown or has no
  // currency.
  lValue = ResolveRelativeValue(*m_app, lEntity, lParent, lValue);
  CMemCell cell;
  // For a cell that is found, the status keeps 0x10 where it is, while the cubes report the same
  // bit as 0x80; the two results cannot be compared directly.
  if (!m_app->GetCell({lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, lAccount, lICP, lCustom1, lCustom2,
                       lCustom3, lCustom4},
                      &cell)) {
    *pdValue = QxNoData();
    return S_OK;
  }
  *pdValue = cell.value;
  *plStatus = cell.status & 0x10;  // 0x10: not real data
  return S_OK;
}

// Detail members go into the pattern as given, so a kMemOpen among them widens the load.
HRESULT CMemData::LoadDataToBuffer(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                                   LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                   LONG lCustom4, LONG, DOUBLE, IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSData2::LoadDataToBuffer");
  return Load({lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3,
               lCustom4},
              pIUnkBuffer, false, false);
}

// Opens account, partner and customs; the data unit members and the view stay as the caller gave
// them.
HRESULT CMemData::LoadAllDataToBuffer(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                                      LONG lValue, LONG, DOUBLE, IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSData2::LoadAllDataToBuffer");
  return Load({lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, kMemOpen, kMemOpen, kMemOpen, kMemOpen,
               kMemOpen, kMemOpen},
              pIUnkBuffer, false, false);
}

HRESULT CMemData::LoadAllDataExceptICPNoneToBuffer(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                                   LONG lParent, LONG lValue, LONG, DOUBLE, IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSData2::LoadAllDataExceptICPNoneToBuffer");
  return Load({lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, kMemOpen, kMemOpen, kMemOpen, kMemOpen,
               kMemOpen, kMemOpen},
              pIUnkBuffer, true, false);
}

// Same pattern as LoadDataToBuffer, with the consolidatable flag set.
HRESULT CMemData::LoadConsolidatableDataToBuffer(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                                 LONG lParent, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                                 LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG, DOUBLE,
                                                 IUnknown* pIUnkBuffer) {
  QX_MEM_OP("IQxvDSData2::LoadConsolidatableDataToBuffer");
  return Load({lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3,
               lCustom4},
              pIUnkBuffer, false, true);
}

HRESULT CMemData::GetCurrencyCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lValue, DOUBLE, IUnknown** ppUnkCube) {
  QxMemPreset(ppUnkCube, nullptr);
  QX_MEM_OP("IQxvDSData2::GetCurrencyCube");
  if (!ppUnkCube) return E_POINTER;
  // kMemValueNone is accepted without a lookup; any other value must lie at or above the first
  // currency group and be a known member.
  bool currencyValue =
      lValue == kMemValueNone || (lValue >= kMemValueFirstCurrencyGroup && m_app->Member(kMemDimValue, lValue));
  // Entity 0 is let through here, as in KnownDataUnit, but kMemOpen gets no such exception: a cube
  // needs a fixed address.
  if (!m_app->Member(kMemDimScenario, lScenario) || !m_app->Member(kMemDimYear, lYear) ||
      (lEntity != 0 && !m_app->Member(kMemDimEntity, lEntity)) || !currencyValue)
    return E_INVALIDARG;
  return QxMemMakeUnknown<CMemCurrencyCube>(ppUnkCube, m_app, lScenario, lYear, lEntity, lValue);
}

HRESULT CMemData::GetNodeCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, DOUBLE, IUnknown** ppUnkCube) {
  QxMemPreset(ppUnkCube, nullptr);
  QX_MEM_OP("IQxvDSData2::GetNodeCube");
  if (!ppUnkCube) return E_POINTER;
  const CMemDimension& entities = m_app->Dim(kMemDimEntity);
  // Both entities must be known before IsChild is asked, which the short-circuit order ensures.
  // Entity 0 has no exemption here, and a known entity under a parent that is not its own is
  // refused.
  if (!m_app->Member(kMemDimScenario, lScenario) || !m_app->Member(kMemDimYear, lYear) || !entities.Has(lEntity) ||
      !entities.Has(lParent) || !entities.IsChild(lEntity, lParent))
    return E_INVALIDARG;
  return QxMemMakeUnknown<CMemNodeCube>(ppUnkCube, m_app, lScenario, lYear, lEntity, lParent);
}

HRESULT CMemData::ContainsCellText(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent, LONG lValue,
                                   LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                                   VARIANT_BOOL* pvbContainsText) {
  QxMemPreset(pvbContainsText, VARIANT_FALSE);
  QX_MEM_OP("IQxvDSData2::ContainsCellText");
  if (!pvbContainsText) return E_POINTER;
  // The text is fetched just to learn whether there is one. The key is built as in GetCellText,
  // view -1 included, so the two methods agree on the same cell.
  std::u16string text;
  *pvbContainsText = QxMemBool(m_app->GetCellText(
      {lScenario, lYear, lPeriod, -1, lEntity, lParent, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4},
      &text));
  return S_OK;
}

HRESULT CMemData::GetCalcStatus(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity, LONG lParent,
                                LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                LONG lCustom4, LONG lArg14, LONG lArg15, LONG lArg16, LONG lArg17, LONG lArg18,
                                LONG* plStatus) {
  QxMemPreset(plStatus, 0);
  QX_MEM_OP("IQxvDSData2::GetCalcStatus");
  // Recorded before the checks, so LastCalcStatusCall also shows a call that was refused. The data
  // unit members are not part of the record.
  m_app->Status().RecordCalcStatusCall(
      {lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4, lArg14, lArg15, lArg16, lArg17, lArg18});
  if (!plStatus) return E_POINTER;
  // The word belongs to the data unit: view and detail members play no part.
  if (!KnownDataUnit(lScenario, lYear, lPeriod, lView, lEntity, lValue) || lScenario == kMemOpen ||
      lYear == kMemOpen || lPeriod == kMemOpen || lEntity == kMemOpen || lValue == kMemOpen)
    return E_INVALIDARG;
  *plStatus = QxMemCalcStatusWord(*m_app, CMemStatusStore::Unit(lScenario, lYear, lPeriod, lEntity, lParent, lValue));
  return S_OK;
}

// A cell without text is S_OK with a null string, so callers must test the string and not the
// result.
HRESULT CMemData::GetCellText(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent, LONG lValue,
                              LONG lAccount, LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4,
                              BSTR* pbstrText) {
  QxMemPreset(pbstrText, nullptr);
  QX_MEM_OP("IQxvDSData2::GetCellText");
  if (!pbstrText) return E_POINTER;
  std::u16string text;
  if (!m_app->GetCellText({lScenario, lYear, lPeriod, -1, lEntity, lParent, lValue, lAccount, lICP, lCustom1, lCustom2,
                           lCustom3, lCustom4},
                          &text))
    return S_OK;  // no text: a null text
  return QxMemPutBstr(text, pbstrText);
}

// View, parent and value are -1 in the key: line items hang on the entity's cell whatever the
// value or parent, and the signature has no such arguments.
HRESULT CMemData::GetLineItemDetails(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lAccount, LONG lICP,
                                     LONG lCustom1, LONG lCustom2, LONG lCustom3, LONG lCustom4, VARIANT* pvarAmounts,
                                     VARIANT* pvarDescriptions) {
  QxMemPresetVariant(pvarAmounts);
  QxMemPresetVariant(pvarDescriptions);
  QX_MEM_OP("IQxvDSData2::GetLineItemDetails");
  if (!pvarAmounts || !pvarDescriptions) return E_POINTER;
  std::vector<CMemLineItem> items;
  // A stored but empty list counts the same as no list, so success means at least one item.
  if (!m_app->GetLineItems(
          {lScenario, lYear, lPeriod, -1, lEntity, -1, -1, lAccount, lICP, lCustom1, lCustom2, lCustom3, lCustom4},
          &items) ||
      items.empty())
    return QXV_E_NO_LINE_ITEMS;
  std::vector<double> amounts;
  std::vector<std::u16string> descriptions;
  // The two lists are filled in step, so element n of the amounts and element n of the
  // descriptions belong to the same item.
  for (const CMemLineItem& i : items) {
    amounts.push_back(i.amount);
    descriptions.push_back(i.description);
  }
  // The texts are built only if the amounts succeeded. Both outputs then go through
  // QxMemBothOrNeither with the combined result.
  HRESULT hr = QxMemPutDoubles(amounts, pvarAmounts);
  if (SUCCEEDED(hr)) hr = QxMemPutTexts(descriptions, pvarDescriptions);
  return QxMemBothOrNeither(hr, pvarAmounts, pvarDescriptions);
}

namespace {

// The element count of a column: a one-dimensional vector of exactly that
// type from lower bound 0; -1 for anything else.
LONG ColumnCount(const VARIANT& v, VARTYPE elementType) {
  // The type must match exactly, so a by-reference array is refused too. The null test comes
  // before SafeArrayGetDim looks at the array.
  if (v.vt != (VT_ARRAY | elementType) || !v.parray || SafeArrayGetDim(v.parray) != 1) return -1;
  LONG lo = -1, hi = -1;
  if (FAILED(SafeArrayGetLBound(v.parray, 1, &lo)) || FAILED(SafeArrayGetUBound(v.parray, 1, &hi)) || lo != 0)
    return -1;
  // The lower bound is 0, so the upper bound plus one is the count: bounds 0 to 4 give 5, and an
  // empty vector with upper bound -1 gives 0, which is distinct from the -1 for a refused column.
  return hi + 1;
}

}  // namespace

// Works in two stages: check the shape of all columns, then copy them row by row into a local
// list, and hand that over at the end. An early return therefore leaves the application untouched.
HRESULT CMemData::WriteConsolidationDetails(VARIANT c0, VARIANT c1, VARIANT c2, VARIANT c3, VARIANT c4, VARIANT c5,
                                            VARIANT c6, VARIANT c7, VARIANT c8, VARIANT c9, VARIANT c10, VARIANT c11,
                                            VARIANT c12, VARIANT c13, VARIANT c14, VARIANT c15, VARIANT c16,
                                            VARIANT c17, VARIANT c18, VARIANT c19, VARIANT c20, VARIANT c21,
                                            VARIANT c22, VARIANT c23, VARIANT c24, VARIANT c25, VARIANT c26,
                                            VARIANT c27, VARIANT c28, VARIANT c29) {
  QX_MEM_OP("IQxvDSData2::WriteConsolidationDetails");
  const VARIANT* const columns[30] = {&c0,  &c1,  &c2,  &c3,  &c4,  &c5,  &c6,  &c7,  &c8,  &c9,
                                      &c10, &c11, &c12, &c13, &c14, &c15, &c16, &c17, &c18, &c19,
                                      &c20, &c21, &c22, &c23, &c24, &c25, &c26, &c27, &c28, &c29};
  // Twenty-six ID columns, three amounts, the nature texts; every column one element per row.
  const LONG rows = ColumnCount(c0, VT_I4);
  // The rows < 0 test is needed: if c0 were malformed, rows would be -1, and another malformed
  // column would also count -1 and seem to match.
  for (int i = 0; i < 30; ++i)
    if (rows < 0 || ColumnCount(*columns[i], i < 26 ? VT_I4 : i < 29 ? VT_R8 : VT_BSTR) != rows) return E_INVALIDARG;
  std::vector<CMemConsolDetailRow> received(static_cast<size_t>(rows));
  // The row number serves directly as the array index because ColumnCount insisted on lower bound
  // 0.
  for (LONG r = 0; r < rows; ++r) {
    CMemConsolDetailRow& row = received[static_cast<size_t>(r)];
    for (int i = 0; i < 26; ++i)
      if (FAILED(SafeArrayGetElement(columns[i]->parray, &r, &row.ids[static_cast<size_t>(i)]))) return E_INVALIDARG;
    // Columns 26 to 28 hold the amounts and become amounts 0 to 2 of the row.
    for (int i = 0; i < 3; ++i)
      if (FAILED(SafeArrayGetElement(columns[26 + i]->parray, &r, &row.amounts[static_cast<size_t>(i)])))
        return E_INVALIDARG;
    // SafeArrayGetElement hands out a new copy of a string that the receiver has to free, so it
    // goes into an owner declared inside the loop, a fresh one for each row.
    QxMemOwnedText nature;
    if (FAILED(SafeArrayGetElement(c29.parray, &r, &nature.b))) return E_INVALIDARG;
    row.nature = QxMemText(nature.b);
  }
  // Columns with no rows also get here and pass on an empty list, which is a success.
  m_app->AddConsolDetailRows(received);  // all rows or, after a refusal, none
  return S_OK;
}
