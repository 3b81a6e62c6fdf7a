// CQxvDSRulesOM_OpenDataUnit.cpp - QX.OpenDataUnit: a data unit over the
// records a POV names, for a rule script's consolidation loop.
//
// The data unit is made through its registered class, as any client would
// make it, and loads its records during its Initialize, under this object's
// lock; the script's IDispatch holds its only reference.
#include "RulesObject/CQxvDSRulesOM.h"

#include "QxTokenizer.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

// An IUnknown of a component, with its own reference; a null component stays null.
QxComPtr<IUnknown> UnknownOf(IUnknown* pComponent) {
  QxComPtr<IUnknown> unk;
  if (!pComponent) return unk;
  HRESULT hr = pComponent->QueryInterface(IID_IUnknown, unk.PutVoid());
  if (FAILED(hr)) QX_RAISE(hr, u"");
  if (!unk) QX_RAISE(QXV_E_NOINTERFACE, u"IUnknown");
  return unk;
}

}  // namespace

HRESULT CQxvDSRulesOM::OpenDataUnit(BSTR bstrSourcePOV, IDispatch** ppQxvRulesOMDataUnitDisp) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!ppQxvRulesOMDataUnitDisp) return E_INVALIDARG;
  *ppQxvRulesOMDataUnitDisp = nullptr;

  std::u16string context;  // the POV as the script gave it, the message of a report
  const QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, &context);
  HRESULT result = QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    m_strInputParametersForErrorLogging = bstrSourcePOV;
    context = m_strInputParametersForErrorLogging.Str();
    CWideString pov(m_strInputParametersForErrorLogging);
    QxTrimBlanks(pov);
    pov.Remove(u'\t');
    // What the POV leaves open: the current data unit, the default view, and
    // every account, ICP and custom member.
    LONG id[13];
    for (LONG& i : id) i = -2;
    HRESULT hr = GetIDsFromPOVString(pov, TRUE, &id[0], &id[1], &id[2], &id[3], &id[4], &id[5], &id[6], &id[7],
                                     &id[8], &id[9], &id[10], &id[11], &id[12], FALSE, FALSE);
    if (FAILED(hr)) QX_PASS_ON(hr);

    QxComPtr<IQxvRulesDataUnit> unit;
    hr = CoCreateInstance(CLSID_QxvRulesDataUnit, nullptr, CLSCTX_INPROC_SERVER, IID_IQxvRulesDataUnit,
                          unit.PutVoid());
    if (FAILED(hr)) QX_RAISE(hr, u"");
    if (!unit) QX_RAISE(QXV_E_CREATE_OBJECT, u"QxvRulesDataUnit");

    QxComPtr<IUnknown> metadata = UnknownOf(m_pMetadata.Get());
    QxComPtr<IUnknown> data = UnknownOf(m_pData.Get());
    QxComPtr<IUnknown> currencyCube = UnknownOf(m_pCurrencyCube.Get());
    QxComPtr<IUnknown> nodeCube = UnknownOf(m_pNodeCube.Get());
    QxComPtr<IUnknown> self = UnknownOf(static_cast<IQxvDSRulesOM*>(this));
    CQxScopedBSTR text(m_strInputParametersForErrorLogging);
    // The data-unit key comes before period and view.
    hr = unit->Initialize(text.Get(), self.Get(), metadata.Get(), data.Get(), id[0], id[1], id[4], id[5], id[6],
                          id[2], id[3], id[7], id[8], id[9], id[10], id[11], id[12], m_dConsolidationTimestamp,
                          currencyCube.Get(), nodeCube.Get(), m_pIUnkErrorHandler);
    if (FAILED(hr)) QX_PASS_ON(hr);

    hr = unit->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppQxvRulesOMDataUnitDisp));
    if (FAILED(hr)) QX_RAISE(hr, u"");
    if (!*ppQxvRulesOMDataUnitDisp) QX_RAISE(QXV_E_NOINTERFACE, u"IDispatch");
  });
  if (FAILED(result) && *ppQxvRulesOMDataUnitDisp) {
    (*ppQxvRulesOMDataUnitDisp)->Release();
    *ppQxvRulesOMDataUnitDisp = nullptr;
  }
  // No later report may name this call's POV.
  m_strInputParametersForErrorLogging = u"";
  return result;
}
