// CQxvRulesOMNodes_Ownership.cpp - QX.Node's ownership values (PCon, POwn,
// PDOwn and DOwn, Consol1 to Consol3) and consolidation method.
//
// A node's values come from the statutory descendant information when the
// host gave one that holds the node; otherwise from the parent's data, where
// they are stored as percentages in system accounts with the child as the
// intercompany partner. Everything runs under m_cs (the workers under their
// caller's); Method's private data buffer is emptied and released on every
// way out.
#include "Dimensions/CQxvRulesOMNodes.h"

QX_SOURCE_FILE("CQxvRulesOMNodes.cpp");

namespace {

constexpr LONG kYearOutsideApplication = -5;
constexpr LONG kNodeView = 2;  // node values are read year-to-date

using StatutoryGetter = HRESULT (IQxvStatutoryDescendantInfo::*)(LONG, LONG, LONG, LONG, LONG, VARIANT_BOOL*,
                                                                  DOUBLE*);

}  // namespace

// One ownership value of a node.
struct QxvOwnershipValue {
  StatutoryGetter statutory;  // null: read from the data only
  LONG account;               // the system account in the parent's data
  HRESULT code;
};

namespace {

constexpr QxvOwnershipValue kPCon{&IQxvStatutoryDescendantInfo::GetPCon, kQxvAccountPCon, QXV_E_PCON};
constexpr QxvOwnershipValue kPOwn{&IQxvStatutoryDescendantInfo::GetPOwn, kQxvAccountPOwn, QXV_E_POWN};
constexpr QxvOwnershipValue kPDOwn{&IQxvStatutoryDescendantInfo::GetPDirectOwn, kQxvAccountDOwn, QXV_E_PDOWN};
// ORDER: Consol1 to Consol3.
constexpr QxvOwnershipValue kConsol[3] = {{nullptr, kQxvAccountConsol1, QXV_E_CONSOL1},
                                          {nullptr, kQxvAccountConsol2, QXV_E_CONSOL2},
                                          {nullptr, kQxvAccountConsol3, QXV_E_CONSOL3}};

}  // namespace

void CQxvRulesOMNodes::ReadOwnershipValue(const QxvOwnershipValue& value, const CWideString& strPOV, DOUBLE* pdValue) {
  const Node node = ResolveNode(strPOV, value.code, true);
  if (node.y == kYearOutsideApplication) return;
  if (value.statutory && m_pStatutoryDescendantInfo) {
    VARIANT_BOOL found = VARIANT_FALSE;
    if (FAILED((m_pStatutoryDescendantInfo.Get()->*value.statutory)(node.s, node.y, node.p, node.par, node.e, &found,
                                                                     pdValue)))
      QX_RAISE(value.code, u"");
    if (found != VARIANT_FALSE) return;  // the information holds fractions already
    *pdValue = 0.0;
  }
  VARIANT_BOOL inOrganisation = VARIANT_FALSE;
  if (FAILED(m_pOrgByPeriod->IsDescendant(node.s, node.y, node.p, node.e, node.par, &inOrganisation)))
    QX_RAISE(value.code, u"");
  if (inOrganisation != VARIANT_TRUE) return;  // not the parent's in that period: 0.0

  DOUBLE stored = 0.0;
  LONG status = 0;
  if (FAILED(m_pData->ReadCell(node.s, node.y, node.p, kNodeView, node.par, -1, 0, value.account, node.e, 0, 0, 0, 0,
                               -1, 0, 0, 0.0, &stored, &status)))
    QX_RAISE(value.code, u"");
  // A descendant without a stored percentage counts whole.
  *pdValue = QxvCellHoldsNoData(status, stored) ? 1.0 : stored * 0.01;
}

HRESULT CQxvRulesOMNodes::RunOwnershipValue(const QxCatchLadder& ladder, const QxvOwnershipValue& value,
                                            const CWideString& strPOV, DOUBLE* pdValue) noexcept {
  if (!pdValue) return E_POINTER;
  *pdValue = 0.0;
  if (!m_bInitialized) return E_UNEXPECTED;
  HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT&) { ReadOwnershipValue(value, strPOV, pdValue); });
  if (FAILED(hr)) *pdValue = 0.0;
  return hr;
}

HRESULT CQxvRulesOMNodes::GetPDOwn(const CWideString& strPOV, DOUBLE* pdValue) {
  return RunOwnershipValue(QX_CATCH_LADDER(), kPDOwn, strPOV, pdValue);
}

HRESULT CQxvRulesOMNodes::GetConsolValue(const CWideString& strPOV, LONG lAccount, DOUBLE* pdValue) {
  for (const QxvOwnershipValue& consol : kConsol)
    if (consol.account == lAccount) return RunOwnershipValue(QX_CATCH_LADDER(), consol, strPOV, pdValue);
  if (pdValue) *pdValue = 0.0;
  return E_INVALIDARG;  // no value of a node
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMNodes::PCon(BSTR bstrPOV, DOUBLE* pdPCon) {
  return QxvRunScriptMethod(
      *this, QX_CATCH_LADDER(), pdPCon, DOUBLE{0.0},
      [&](HRESULT&) { ReadOwnershipValue(kPCon, CWideString(bstrPOV), pdPCon); }, QxvGuards::InitFirst);
}

HRESULT CQxvRulesOMNodes::POwn(BSTR bstrPOV, DOUBLE* pdPOwn) {
  return QxvRunScriptMethod(
      *this, QX_CATCH_LADDER(), pdPOwn, DOUBLE{0.0},
      [&](HRESULT&) { ReadOwnershipValue(kPOwn, CWideString(bstrPOV), pdPOwn); }, QxvGuards::InitFirst);
}

// PDOwn, DOwn and Consol1 to Consol3 run their worker, which has reported its failure.
HRESULT CQxvRulesOMNodes::PDOwn(BSTR bstrPOV, DOUBLE* pdPDOwn) {
  return QxvRunScriptMethod(
      *this, QX_CATCH_LADDER(), pdPDOwn, DOUBLE{0.0},
      [&](HRESULT& hr) { hr = GetPDOwn(CWideString(bstrPOV), pdPDOwn); }, QxvGuards::InitFirst);
}

HRESULT CQxvRulesOMNodes::DOwn(BSTR bstrPOV, DOUBLE* pdDOwn) { return PDOwn(bstrPOV, pdDOwn); }

HRESULT CQxvRulesOMNodes::Consol1(BSTR bstrPOV, DOUBLE* pdConsol1) {
  return QxvRunScriptMethod(
      *this, QX_CATCH_LADDER(), pdConsol1, DOUBLE{0.0},
      [&](HRESULT& hr) { hr = GetConsolValue(CWideString(bstrPOV), kConsol[0].account, pdConsol1); },
      QxvGuards::InitFirst);
}

HRESULT CQxvRulesOMNodes::Consol2(BSTR bstrPOV, DOUBLE* pdConsol2) {
  return QxvRunScriptMethod(
      *this, QX_CATCH_LADDER(), pdConsol2, DOUBLE{0.0},
      [&](HRESULT& hr) { hr = GetConsolValue(CWideString(bstrPOV), kConsol[1].account, pdConsol2); },
      QxvGuards::InitFirst);
}

HRESULT CQxvRulesOMNodes::Consol3(BSTR bstrPOV, DOUBLE* pdConsol3) {
  return QxvRunScriptMethod(
      *this, QX_CATCH_LADDER(), pdConsol3, DOUBLE{0.0},
      [&](HRESULT& hr) { hr = GetConsolValue(CWideString(bstrPOV), kConsol[2].account, pdConsol3); },
      QxvGuards::InitFirst);
}

// ---- Method ---------------------------------------------------------------------

// Method's private data buffer: made through the registered data-buffer
// class, ended, emptied and released by Close on every way out.
class CQxvMethodBuffer {
 public:
  CQxvMethodBuffer() = default;
  ~CQxvMethodBuffer() { Close(); }
  CQxvMethodBuffer(const CQxvMethodBuffer&) = delete;
  CQxvMethodBuffer& operator=(const CQxvMethodBuffer&) = delete;

  // The new buffer as IUnknown; a failed creation is raised with its HRESULT,
  // a null object as QXV_E_CREATE_OBJECT.
  IUnknown* Create() {
    HRESULT hr = CoCreateInstance(CLSID_QxvMDDataBuffer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  m_unknown.PutVoid());
    if (FAILED(hr)) QX_RAISE(hr, u"");
    if (!m_unknown) QX_RAISE(QXV_E_CREATE_OBJECT, u"QxvMDDataBuffer");
    return m_unknown.Get();
  }
  IQxvMDDataBuffer* Query() {
    QxvQueryRequired(m_unknown.Get(), m_buffer, u"IQxvMDDataBuffer", kQxSourceFile);
    return m_buffer.Get();
  }
  void Enumerating(bool open) noexcept { m_enumerating = open; }
  // Ends an open enumeration, empties the buffer and releases it: the HRESULT of Clear.
  HRESULT Close() noexcept {
    HRESULT hr = S_OK;
    if (m_buffer) {
      if (m_enumerating) m_buffer->EndEnumeration();
      hr = m_buffer->Clear();
    }
    m_enumerating = false;
    m_buffer.Reset();
    m_unknown.Reset();
    return hr;
  }

 private:
  QxComPtr<IUnknown> m_unknown;
  QxComPtr<IQxvMDDataBuffer> m_buffer;
  bool m_enumerating = false;
};

LONG CQxvRulesOMNodes::ReadMethodFromData(const Node& node, CQxvMethodBuffer& buffer) {
  IUnknown* target = buffer.Create();
  // Every Custom1 member of the node's method account; the method holds a value.
  if (FAILED(m_pData->LoadDataToBuffer(node.s, node.y, node.p, kNodeView, node.par, -1, 0, kQxvAccountMethod, node.e,
                                       kQxvAllMembers, 0, 0, 0, -1, 0.0, target)))
    QX_RAISE(QXV_E_METHOD, u"");
  IQxvMDDataBuffer* records = buffer.Query();
  LONG subCubes = 0, subCube = -1;
  if (FAILED(records->GetNumSubCubes(&subCubes)) ||
      FAILED(records->FindSubCube(node.s, node.y, node.par, -1, 0, &subCube)))
    QX_RAISE(QXV_E_METHOD, u"");
  if (subCube == -1) return kQxvNoMember;

  buffer.Enumerating(true);
  LONG block = -1, count = 0;
  if (FAILED(records->FindBlock(subCube, node.p, &block)) || FAILED(records->GetNumRecords(subCube, block, &count)))
    QX_RAISE(QXV_E_METHOD, u"");
  LONG method = kQxvNoMember;
  for (LONG i = 0; i < count && method == kQxvNoMember; ++i) {
    LONG view = 0, account = 0, icp = 0, custom[4] = {0, 0, 0, 0};
    DOUBLE value = 0.0;
    VARIANT_BOOL noData = VARIANT_FALSE;
    if (FAILED(records->GetRecord(subCube, block, i, &view, &account, &icp, &custom[0], &custom[1], &custom[2],
                                  &custom[3], &value, &noData)))
      QX_RAISE(QXV_E_METHOD, u"");
    if (noData == VARIANT_FALSE && icp != 0 && value != 0.0) method = custom[0];
  }
  if (FAILED(records->EndEnumeration())) QX_RAISE(QXV_E_METHOD, u"");
  buffer.Enumerating(false);
  return method;
}

HRESULT CQxvRulesOMNodes::Method(BSTR bstrPOV, BSTR* pbstrMethod) {
  QxCriticalSectionLock lock(m_cs);
  CQxvMethodBuffer buffer;
  HRESULT hr = QxvRunScriptMethod(
      *this, QX_CATCH_LADDER(), pbstrMethod, BSTR{},
      [&](HRESULT&) {
        const Node node = ResolveNode(CWideString(bstrPOV), QXV_E_METHOD, true);
        if (node.y == kYearOutsideApplication) return;
        LONG method = kQxvNoMember;
        VARIANT_BOOL found = VARIANT_FALSE;
        if (m_pStatutoryDescendantInfo &&
            FAILED(m_pStatutoryDescendantInfo->GetMethod(node.s, node.y, node.p, node.par, node.e, &found, &method)))
          QX_RAISE(QXV_E_METHOD, u"");
        if (found == VARIANT_FALSE) {
          method = kQxvNoMember;
          VARIANT_BOOL inOrganisation = VARIANT_FALSE;
          if (FAILED(m_pOrgByPeriod->IsDescendant(node.s, node.y, node.p, node.e, node.par, &inOrganisation)))
            QX_RAISE(QXV_E_METHOD, u"");
          if (inOrganisation == VARIANT_TRUE) method = ReadMethodFromData(node, buffer);
        }
        if (method == kQxvNoMember)
          *pbstrMethod = QxvNewEmptyText(kQxSourceFile);
        else if (FAILED(m_pCustom1Tree->GetItemLabel(method, pbstrMethod)))
          QX_RAISE(QXV_E_METHOD, u"");
      },
      QxvGuards::InitFirst);
  // A buffer that cannot be emptied fails the call, without a report.
  if (HRESULT cleared = buffer.Close(); FAILED(cleared)) {
    if (pbstrMethod) QxvResetOut(pbstrMethod, BSTR{});
    return cleared;
  }
  return hr;
}
