// CQxvStatutoryDescendantInfo.cpp - the statutory descendant information:
// Initialize, the build of a node's records and the getters.
//
// A build reads the descendants and children of the parent from the
// organisation by period, then the parent's ownership cells (its system
// accounts, the descendant as partner) for the node's period and for the
// prior period through one private data buffer.
#include "DataUnit/CQxvStatutoryDescendantInfo.h"

#include <vector>

#include "Dimensions/CQxvRulesOMDimension.h"
#include "QMRException.h"
#include "SafeArrays.h"

// Answers what share of a parent's descendants is held, and by which method, for one built node
// and its prior period. Initialize fetches the interfaces, InitStatutoryDescendantArray then fills
// one record per descendant, keyed by entity ID, and the getters only read those records. A build
// first creates the records from the organisation and then overlays ownership values on them, so
// the loads add no entity. One read/write lock covers the shared state: set-up and builds take it
// for writing, value getters for reading. Each build replaces the one before, so at most one node
// can be answered at a time.
QX_SOURCE_FILE("CQxvStatutoryDescendantInfo.cpp");

namespace {

// The parent's system accounts that hold the four values, the descendant as partner.
constexpr LONG kOwnershipAccounts[4] = {kQxvAccountPCon, kQxvAccountPOwn, kQxvAccountDOwn, kQxvAccountMethod};
// Passed for ICP and the four customs when ownership cells are loaded, so one call per account
// brings in every partner.
constexpr LONG kOpen = kQxvAllMembers;
// Serves two ends: the view the ownership cells are loaded with, and the mark of a year-to-date
// scenario in FindPriorPeriod.
constexpr LONG kViewYTD = 2;
constexpr LONG kValueNone = 0;

// The member IDs of an organisation-by-period answer. An empty or null
// VARIANT (a parent without children) is no member; anything else that is
// not a readable VT_I4 array fails with 0x80040211. The VARIANT is cleared.
std::vector<LONG> TakeIds(VARIANT& var) {
  // Cleared on every way out, also when the IDs cannot be kept.
  struct Clear {
    VARIANT& var;
    ~Clear() { VariantClear(&var); }
  } clear{var};
  // The IDs are copied out, so the caller may reuse its VARIANT for another call while still
  // looping over the result.
  std::vector<LONG> ids;
  const bool none = var.vt == VT_EMPTY || var.vt == VT_NULL;
  bool ok = none;
  if (!none && var.vt == (VT_ARRAY | VT_I4)) {
    // Lives in this inner block, so it is gone before the guard above clears the VARIANT that owns
    // the array.
    CQxSafeArray array;  // lent: the VARIANT owns the array
    LONG lower = 0, upper = -1, count = 0;
    ok = array.Attach(var, lower, upper, count) != FALSE;
    // Both bounds are inclusive, and with the starting bounds 0 and -1 the loop does not run. The
    // first unreadable element ends it through ok.
    for (LONG i = lower; ok && i <= upper; ++i) {
      LONG id = -1;
      ok = array.GetAtI4(i, &id) != FALSE;
      ids.push_back(id);
    }
  }
  // A partly read list is never returned: a child or descendant missing without notice would give
  // wrong records.
  if (!ok) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  return ids;
}

// The IDs of an organisation-by-period call's answer; a failing call is
// passed on (its VARIANT cleared).
std::vector<LONG> OrgIds(HRESULT hr, VARIANT& var, LONG whereLine = __builtin_LINE()) {
  // Callers write the organisation call as the first argument and its VARIANT as the second. The
  // call has therefore finished, and filled the VARIANT, before this test runs.
  if (FAILED(hr)) {
    VariantClear(&var);
    QxPassOnFailure(hr, kQxSourceFile, whereLine);
  }
  return TakeIds(var);
}

// Gives an enumeration of the buffer back, and empties the buffer, on every path of a pass.
class BufferPass {
 public:
  // Keeps a plain pointer without a reference, so the buffer's smart pointer must be declared
  // before the pass and outlive it.
  explicit BufferPass(IQxvMDDataBuffer* buffer) : m_buffer(buffer) {}
  ~BufferPass() {
    // Results are dropped here because the destructor may run while an exception is under way, and
    // the first failure is the one to report.
    if (m_enumerating) (void)m_buffer->EndEnumeration();
    if (!m_cleared) (void)m_buffer->Clear();
  }
  BufferPass(const BufferPass&) = delete;
  BufferPass& operator=(const BufferPass&) = delete;
  // Switched on once a subcube is found and off just before the normal EndEnumeration, so a
  // failure of that call does not lead to a second one from the destructor.
  void Enumerating(bool on) { m_enumerating = on; }
  // The clearing that ends a pass normally; its failure is the pass's result.
  HRESULT Clear() {
    // Set before the call, so that a failing Clear is not tried again by the destructor.
    m_cleared = true;
    return m_buffer->Clear();
  }

 private:
  IQxvMDDataBuffer* m_buffer;
  bool m_enumerating = false;
  bool m_cleared = false;
};

}  // namespace

CQxvStatutoryDescendantInfo::CQxvStatutoryDescendantInfo() {
  // Uninitialize expects the write lock to be held by its caller; it takes none itself.
  CQxRWLockGuard write(m_lock, QxLockMode::Write);
  Uninitialize();
}

CQxvStatutoryDescendantInfo::~CQxvStatutoryDescendantInfo() {
  CQxRWLockGuard write(m_lock, QxLockMode::Write);
  Uninitialize();
}

HRESULT CQxvStatutoryDescendantInfo::InterfaceSupportsErrorInfo(REFIID riid) {
  CQxRWLockGuard write(m_lock, QxLockMode::Write);
  return IsEqualIID(riid, IID_IQxvStatutoryDescendantInfo) ? S_OK : S_FALSE;
}

void CQxvStatutoryDescendantInfo::Uninitialize() noexcept {
  // The flag is what makes builds and getters answer E_UNEXPECTED. Initialize calls this both
  // before it starts and after a failure, so it has to cope with a half-filled object.
  m_bInitialized = 0;
  m_lScenario = m_lYear = m_lPeriod = m_lParent = -1;
  // With both at -1 no prior period is known, and GetNodeValue matches none for a real year and
  // period.
  m_lPriorPeriod = m_lPriorYear = -1;
  m_dConsolidationTimestamp = 0.0;
  m_pData.Reset();
  m_pMetadata.Reset();
  m_pScenarios.Reset();
  m_pScenariosTree.Reset();
  m_pYears.Reset();
  m_pYearsTree.Reset();
  m_pPeriods.Reset();
  m_pPeriodsTree.Reset();
  m_pEntities.Reset();
  m_pEntitiesTree.Reset();
  m_pOrgByPeriod.Reset();
  m_descendants.RemoveAll();
  m_pIUnkErrorHandler = nullptr;
}

HRESULT CQxvStatutoryDescendantInfo::Initialize(IUnknown* pIQxvDSMetadataUnk, IUnknown* pIQxvDSDataUnk,
                                                IUnknown* pIQxvDSOrgByPeriodUnk, IUnknown* pIUnkQMRErrorHandler,
                                                DOUBLE dConsolidationTimestamp) {
  CQxRWLockGuard write(m_lock, QxLockMode::Write);
  // Every build needs all three; a null one would only fail later.
  if (!pIQxvDSMetadataUnk || !pIQxvDSDataUnk || !pIQxvDSOrgByPeriodUnk) return E_INVALIDARG;
  // Tested before any member is touched: without the lock, readers could still be using the
  // records.
  if (!write.Held()) return QXV_E_UNEXPECTED;  // reported by the lock
  // Has to come before the two assignments below, since it resets the timestamp and the error
  // handler as well. A call refused above for a null argument leaves the earlier state in place.
  Uninitialize();
  m_dConsolidationTimestamp = dConsolidationTimestamp;
  m_pIUnkErrorHandler = pIUnkQMRErrorHandler;
  // Any failure in the body becomes an HRESULT here, so the code below can undo a partial set-up
  // instead of leaving some interfaces acquired.
  HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    QxvQueryRequired(pIQxvDSDataUnk, m_pData, u"IQxvDSData2", kQxSourceFile);
    QxvQueryRequired(pIQxvDSMetadataUnk, m_pMetadata, u"IQxvDSMetadata", kQxSourceFile);
    QxvQueryRequired(pIQxvDSOrgByPeriodUnk, m_pOrgByPeriod, u"IQxvDSOrgByPeriod", kQxSourceFile);
    IQxvDSMetadata* md = m_pMetadata.Get();
    QxvAcquireDimension(md, &IQxvDSMetadata::GetScenarios, m_pScenarios, u"IQxvDSScenarios", m_pScenariosTree,
                        kQxSourceFile, true);
    QxvAcquireDimension(md, &IQxvDSMetadata::GetYears, m_pYears, u"IQxvDSYears", m_pYearsTree, kQxSourceFile, true);
    QxvAcquireDimension(md, &IQxvDSMetadata::GetPeriods, m_pPeriods, u"IQxvDSPeriods", m_pPeriodsTree,
                        kQxSourceFile, true);
    QxvAcquireDimension(md, &IQxvDSMetadata::GetEntities, m_pEntities, u"IQxvDSEntities", m_pEntitiesTree,
                        kQxSourceFile, true);
  });
  if (SUCCEEDED(hr))
    m_bInitialized = 1;
  else
    Uninitialize();
  return hr;
}

// ---- the build ---------------------------------------------------------------------

void CQxvStatutoryDescendantInfo::StoreDescendants(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent) {
  // Every descendant gets a record; a direct child is its own immediate child.
  VARIANT ids;
  // One VARIANT serves all the organisation calls of this method, because OrgIds leaves it cleared
  // after each of them.
  VariantInit(&ids);
  HRESULT hr = S_OK;
  for (LONG e : OrgIds(m_pOrgByPeriod->GetDescendants(lScenario, lYear, lPeriod, lParent, 0, &ids), ids)) {
    // An ID that the entity dimension refuses stops the whole build; the caller then drops the
    // records stored so far.
    hr = m_pEntitiesTree->CheckItemID(e);
    if (FAILED(hr)) QX_PASS_ON(hr);
    VARIANT_BOOL isChild = VARIANT_FALSE;
    hr = m_pOrgByPeriod->IsChild(lScenario, lYear, lPeriod, e, lParent, &isChild);
    if (FAILED(hr)) QX_PASS_ON(hr);
    StatutoryDescendantRecord record;
    // -1 means not yet known, and the second pass below fills only such records.
    record.m_lImmediateChild = isChild != VARIANT_FALSE ? e : -1;
    if (!m_descendants.SetAt(static_cast<ULONG>(e), record)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  }

  // A deeper descendant is reached through the first child, in the
  // organisation's order of children, among whose descendants it is.
  for (LONG c : OrgIds(m_pOrgByPeriod->GetChildren(lScenario, lYear, lPeriod, lParent, &ids), ids)) {
    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    hr = m_pOrgByPeriod->HasChildren(lScenario, lYear, lPeriod, c, &hasChildren);
    if (FAILED(hr)) QX_PASS_ON(hr);
    // A child without children has nothing deeper to assign; its own record already names itself.
    if (hasChildren == VARIANT_FALSE) continue;
    for (LONG e : OrgIds(m_pOrgByPeriod->GetDescendants(lScenario, lYear, lPeriod, c, 0, &ids), ids)) {
      hr = m_pEntitiesTree->CheckItemID(e);
      if (FAILED(hr)) QX_PASS_ON(hr);
      StatutoryDescendantRecord* record = m_descendants.Lookup(static_cast<ULONG>(e), FALSE, nullptr);
      // Whatever lies below a child must also be among the parent's descendants. If it is not, the
      // two organisation answers disagree and the build fails.
      if (!record) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
      // Keeps the first child found, and also protects direct children: one that appears again
      // below a sibling remains its own immediate child.
      if (record->m_lImmediateChild == -1) record->m_lImmediateChild = c;
    }
  }
}

// Builds under the write lock from start to end, so no getter sees a half-built node. After a
// failure the object stays initialised but holds no node, and another build may be tried.
HRESULT CQxvStatutoryDescendantInfo::InitStatutoryDescendantArray(LONG lScenario, LONG lYear, LONG lPeriod,
                                                                  LONG lParent) {
  CQxRWLockGuard write(m_lock, QxLockMode::Write);
  if (!write.Held()) return QXV_E_UNEXPECTED;  // reported by the lock
  if (!m_bInitialized) return E_UNEXPECTED;
  // Nothing of an earlier node may answer for this one: its entities would
  // name children of another parent.
  m_descendants.RemoveAll();
  // The node's identity stays at -1 until the build has succeeded, so a failed one cannot answer
  // for the old node or the new one.
  m_lScenario = m_lYear = m_lPeriod = m_lParent = -1;
  m_lPriorPeriod = m_lPriorYear = -1;
  HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    VARIANT_BOOL ytd = VARIANT_FALSE;
    HRESULT hr = m_pScenarios->GetConsolidateYTD(lScenario, &ytd);
    if (FAILED(hr)) QX_PASS_ON(hr);
    // Decides only how the prior period is found; the ownership cells themselves are loaded
    // year-to-date in either case.
    const LONG view = ytd != VARIANT_FALSE ? kViewYTD : 1;

    // Must precede both loads: LoadOwnershipData only looks records up and skips partners that
    // have none.
    StoreDescendants(lScenario, lYear, lPeriod, lParent);

    QxComPtr<IUnknown> buffer;
    // One buffer serves both loads, each of which leaves it empty at its end.
    hr = CoCreateInstance(CLSID_QxvMDDataBuffer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, buffer.PutVoid());
    if (FAILED(hr)) QX_RAISE(hr, u"");
    if (!buffer) QX_RAISE(QXV_E_CREATE_OBJECT, u"QxvMDDataBuffer");
    hr = LoadOwnershipData(lScenario, lYear, lPeriod, lParent, view, FALSE, buffer.Get());
    if (FAILED(hr)) QX_PASS_ON(hr);
    hr = LoadOwnershipData(lScenario, lYear, lPeriod, lParent, view, TRUE, buffer.Get());
    if (FAILED(hr)) QX_PASS_ON(hr);
  });
  // The prior period and year are not set here, because the second load has already stored them;
  // that is why the failure branch resets them too.
  if (SUCCEEDED(hr)) {
    m_lScenario = lScenario;
    m_lYear = lYear;
    m_lPeriod = lPeriod;
    m_lParent = lParent;
  } else {
    m_descendants.RemoveAll();
    m_lPriorPeriod = m_lPriorYear = -1;
  }
  return hr;
}

// Returns false when there is no prior period, with both outputs untouched. Period indexes count
// from 0 within a frequency. With 12 periods and a periodic view, index 3 of year 5 gives index 2
// of year 5, and index 0 gives index 11 of year 4. With a year-to-date view, index 3 of year 5
// gives index 11 of year 4.
bool CQxvStatutoryDescendantInfo::FindPriorPeriod(LONG lYear, LONG lPeriod, LONG lView, LONG* plPriorYear,
                                                  LONG* plPriorPeriod) {
  LONG frequency = -1, index = -1, count = 0;
  HRESULT hr = m_pPeriods->GetPeriodInfo(lPeriod, &frequency, &index);
  if (FAILED(hr)) QX_PASS_ON(hr);
  hr = m_pPeriods->GetNumPeriodsInFreq(frequency, &count);
  if (FAILED(hr)) QX_PASS_ON(hr);
  if (index != 0 && lView != kViewYTD) {
    // A periodic scenario steps back one period within the year.
    hr = m_pPeriods->GetPeriodID(frequency, index - 1, plPriorPeriod);
    if (FAILED(hr)) QX_PASS_ON(hr);
    *plPriorYear = lYear;
    return true;
  }
  // The first period, or a year-to-date scenario: the last period of the year before.
  LONG firstYear = -1, lastYear = -1;
  hr = m_pYears->GetYearRange(&firstYear, &lastYear);
  if (FAILED(hr)) QX_PASS_ON(hr);
  // Asked only on the way to the year before, so in the first year a periodic scenario still finds
  // a prior period for every index but 0.
  if (lYear == firstYear) return false;
  hr = m_pPeriods->GetPeriodID(frequency, count - 1, plPriorPeriod);
  if (FAILED(hr)) QX_PASS_ON(hr);
  *plPriorYear = lYear - 1;
  return true;
}

// Loads one period's ownership cells of the parent and writes them into the existing records, into
// the current fields or, with bPrior, into the prior ones. It has a catch ladder of its own and
// hands failures to the build as an HRESULT.
HRESULT CQxvStatutoryDescendantInfo::LoadOwnershipData(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent,
                                                       LONG lView, BOOL bPrior, IUnknown* pIUnkDataBuffer) {
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT& result) {
    LONG year = lYear, period = lPeriod;
    if (bPrior) {
      // Leaves the prior fields as a new record has them and the prior period at -1. GetNodeValue
      // then finds no prior node, while the getters that take only an entity return those initial
      // values.
      if (!FindPriorPeriod(lYear, lPeriod, lView, &year, &period)) return;  // nothing before the first period
      // Remembered so that GetNodeValue can recognise a question about the prior period.
      m_lPriorPeriod = period;
      m_lPriorYear = year;
    }

    QxComPtr<IUnknown> cubeUnk;
    // Opened for the year being loaded, which for the prior load may be the year before the
    // node's.
    HRESULT hr = m_pData->GetCurrencyCube(lScenario, year, lParent, kValueNone, m_dConsolidationTimestamp,
                                          cubeUnk.Put());
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (!cubeUnk) QX_RAISE(QXV_E_UNEXPECTED, u"");
    QxComPtr<IQxvDSCurrencyCube2> cube;
    QxvQueryRequired(cubeUnk.Get(), cube, u"IQxvDSCurrencyCube2", kQxSourceFile);
    QxComPtr<IQxvMDDataBuffer> buffer;
    QxvQueryRequired(pIUnkDataBuffer, buffer, u"IQxvMDDataBuffer", kQxSourceFile);
    // From here on every exit ends an open enumeration and empties the buffer. Declared after the
    // buffer pointer, it is destroyed first.
    BufferPass pass(buffer.Get());

    // Ownership is stored year-to-date, whatever the scenario's view.
    for (LONG account : kOwnershipAccounts) {
      hr = cube->LoadDataToBuffer(period, kViewYTD, kValueNone, account, kOpen, kOpen, kOpen, kOpen, kOpen, -1,
                                  pIUnkDataBuffer);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }

    LONG numSubCubes = 0, subCube = -1;
    hr = buffer->GetNumSubCubes(&numSubCubes);
    if (FAILED(hr)) QX_PASS_ON(hr);
    // A negative subcube or block means no cells for this parent and period. That is no error: the
    // record count stays 0 and the records keep their initial values.
    hr = buffer->FindSubCube(lScenario, year, lParent, -1, kValueNone, &subCube);
    if (FAILED(hr)) QX_PASS_ON(hr);
    LONG block = -1, numRecords = 0;
    if (subCube >= 0) {
      // Set before the next calls, so that an exception from any of them still ends the
      // enumeration.
      pass.Enumerating(true);
      hr = buffer->FindBlock(subCube, period, &block);
      if (FAILED(hr)) QX_PASS_ON(hr);
      if (block >= 0) {
        hr = buffer->GetNumRecords(subCube, block, &numRecords);
        if (FAILED(hr)) QX_PASS_ON(hr);
      }
    }
    for (LONG r = 0; r < numRecords; ++r) {
      LONG view = -1, account = -1, icp = -1, custom[4] = {-1, -1, -1, -1};
      DOUBLE value = 0.0;
      VARIANT_BOOL noData = VARIANT_FALSE;
      hr = buffer->GetRecord(subCube, block, r, &view, &account, &icp, &custom[0], &custom[1], &custom[2],
                             &custom[3], &value, &noData);
      if (FAILED(hr)) QX_PASS_ON(hr);
      // Skipping a cell without data leaves the record's field as it was, which differs from a
      // stored 0: a percentage of 0 is written as 0.0.
      if (noData != VARIANT_FALSE || icp == 0) continue;
      // The partner is the descendant; a partner that is none has no record.
      StatutoryDescendantRecord* record = m_descendants.Lookup(static_cast<ULONG>(icp), FALSE, nullptr);
      if (!record) continue;
      // The method is not the cell's value but its first custom member; the value only says
      // whether that member is chosen. A cell with custom 7 and value 1.0 stores 7, one with
      // custom 8 and value 0.0 is passed over.
      if (account == kQxvAccountMethod) {
        if (value == 0.0) continue;
        (bPrior ? record->m_lMethodPrior : record->m_lMethod) = custom[0];
        continue;
      }
      // Picks the target by account and by period, so one assignment serves all six percentage
      // fields. It stays null for an account that is none of the three, and the cell is then
      // skipped.
      DOUBLE StatutoryDescendantRecord::*field = nullptr;
      if (account == kQxvAccountPCon)
        field = bPrior ? &StatutoryDescendantRecord::m_dPConPrior : &StatutoryDescendantRecord::m_dPCon;
      else if (account == kQxvAccountPOwn)
        field = bPrior ? &StatutoryDescendantRecord::m_dPOwnPrior : &StatutoryDescendantRecord::m_dPOwn;
      else if (account == kQxvAccountDOwn)
        field = bPrior ? &StatutoryDescendantRecord::m_dPDirectOwnPrior : &StatutoryDescendantRecord::m_dPDirectOwn;
      // 100 % is what a new record holds already.
      if (!field || value == 100.0) continue;
      // Cells hold percent, records hold fractions: 75.0 is stored as 0.75. The getters return the
      // fraction.
      record->*field = value * 0.01;
    }
    if (subCube >= 0) {
      // Switched off before the call, so the pass does not end the same enumeration twice if this
      // one fails.
      pass.Enumerating(false);
      hr = buffer->EndEnumeration();
      if (FAILED(hr)) QX_PASS_ON(hr);
    }

    if (bPrior) {
      // An entity that joined the parent only in the node's period held nothing of it before.
      VARIANT_BOOL orgByPeriod = VARIANT_FALSE;
      // Comes after the cells are stored, because it has to overwrite both loaded values and the
      // initial 100 %. Without it, an entity that joined later would appear fully owned in the
      // prior period.
      hr = m_pMetadata->GetOrgByPeriodEnabled(&orgByPeriod);
      if (FAILED(hr)) QX_PASS_ON(hr);
      // The flag is part of the loop condition, so no record is touched when organisation by
      // period is off.
      for (ULONG i = 0; orgByPeriod != VARIANT_FALSE && i < m_descendants.GetCount(); ++i) {
        ULONG entity = 0;
        StatutoryDescendantRecord* record = nullptr;
        if (!m_descendants.GetAtPosition(i, &entity, &record)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
        VARIANT_BOOL wasDescendant = VARIANT_FALSE;
        // Asks with the prior year and period, which year and period hold during this load, not
        // with the node's own.
        hr = m_pOrgByPeriod->IsDescendant(lScenario, year, period, static_cast<LONG>(entity), lParent,
                                          &wasDescendant);
        if (FAILED(hr)) QX_RAISE_FLAGS(hr, 1, 0, u"");
        if (wasDescendant != VARIANT_FALSE) continue;
        record->m_dPConPrior = record->m_dPOwnPrior = record->m_dPDirectOwnPrior = 0.0;
        record->m_lMethodPrior = -1;
      }
    }
    // Ends the pass explicitly so that a failing Clear fails the load; the destructor would drop
    // that result.
    result = pass.Clear();
    if (FAILED(result)) QX_PASS_ON(result);
  });
}

// ---- the getters -------------------------------------------------------------------

const StatutoryDescendantRecord* CQxvStatutoryDescendantInfo::Find(LONG lEntity) noexcept {
  // The pointer leads into the record table, so it may be used only while the caller holds the
  // lock. Both callers copy the value out before they release it.
  return m_descendants.Lookup(static_cast<ULONG>(lEntity), FALSE, nullptr);
}

// Answers for the built node or its prior period. Anything else, such as another scenario, parent
// or entity, is S_OK with the found flag false and the value none, so callers must test the flag
// and not only the HRESULT.
template <class T>
HRESULT CQxvStatutoryDescendantInfo::GetNodeValue(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent,
                                                  LONG lEntity, VARIANT_BOOL* pvarbFound, T* pValue,
                                                  T StatutoryDescendantRecord::*current,
                                                  T StatutoryDescendantRecord::*prior, T none) {
  CQxRWLockGuard read(m_lock, QxLockMode::Read);
  // Here the pointers have not been checked yet, hence the tests before each write.
  if (!read.Held()) {  // reported by the lock
    if (pvarbFound) *pvarbFound = VARIANT_FALSE;
    if (pValue) *pValue = none;
    return QXV_E_UNEXPECTED;
  }
  // Comes before the pointer test, so an object that is not initialised returns E_UNEXPECTED and
  // leaves the outputs unwritten.
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pvarbFound || !pValue) return E_INVALIDARG;
  *pvarbFound = VARIANT_FALSE;
  *pValue = none;
  if (lScenario != m_lScenario || lParent != m_lParent) return S_OK;
  const StatutoryDescendantRecord* record = Find(lEntity);
  if (!record) return S_OK;
  // Period and year must match as a pair. For a node built at year 5, period 7 with prior year 5,
  // period 6, asking for (5, 6) gives the prior field, while (4, 7) is not found.
  if (lPeriod == m_lPeriod && lYear == m_lYear) {
    *pvarbFound = VARIANT_TRUE;
    *pValue = record->*current;
  } else if (lPeriod == m_lPriorPeriod && lYear == m_lPriorYear) {
    *pvarbFound = VARIANT_TRUE;
    *pValue = record->*prior;
  }
  return S_OK;
}

// Reads one field by entity alone, for whatever node was built last. There is no found flag: an
// unknown entity gives none with S_OK, which cannot be told from a record that holds that same
// value.
template <class T>
HRESULT CQxvStatutoryDescendantInfo::GetRecordValue(LONG lEntity, T* pValue, T StatutoryDescendantRecord::*field,
                                                    T none) {
  CQxRWLockGuard read(m_lock, QxLockMode::Read);
  if (!read.Held()) {  // reported by the lock
    if (pValue) *pValue = none;
    return QXV_E_UNEXPECTED;
  }
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pValue) return E_INVALIDARG;
  *pValue = none;
  if (const StatutoryDescendantRecord* record = Find(lEntity)) *pValue = record->*field;
  return S_OK;
}

HRESULT CQxvStatutoryDescendantInfo::GetImmediateChildOfConsolidationParent(
    LONG lEntity, LONG* plImmediateChildOfConsolidationParent) {
  // -1 is returned for an entity that is no descendant, and also for a descendant that the build
  // reached through no child.
  return GetRecordValue(lEntity, plImmediateChildOfConsolidationParent, &StatutoryDescendantRecord::m_lImmediateChild,
                        LONG{-1});
}

HRESULT CQxvStatutoryDescendantInfo::GetPConPrior(LONG lEntity, DOUBLE* pdData) {
  // A fraction, not a percentage. It is 0.0 for an unknown entity and for one that was not yet
  // below the parent in the prior period when organisation by period is on.
  return GetRecordValue(lEntity, pdData, &StatutoryDescendantRecord::m_dPConPrior, 0.0);
}

HRESULT CQxvStatutoryDescendantInfo::GetPOwnPrior(LONG lEntity, DOUBLE* pdData) {
  return GetRecordValue(lEntity, pdData, &StatutoryDescendantRecord::m_dPOwnPrior, 0.0);
}

HRESULT CQxvStatutoryDescendantInfo::GetPDirectOwnPrior(LONG lEntity, DOUBLE* pdData) {
  return GetRecordValue(lEntity, pdData, &StatutoryDescendantRecord::m_dPDirectOwnPrior, 0.0);
}

HRESULT CQxvStatutoryDescendantInfo::GetMethodPrior(LONG lEntity, LONG* plMethodPrior) {
  // -1 stands for no method, as 0 could be a member ID; the build writes the same -1 for an entity
  // that joined after the prior period.
  return GetRecordValue(lEntity, plMethodPrior, &StatutoryDescendantRecord::m_lMethodPrior, LONG{-1});
}

HRESULT CQxvStatutoryDescendantInfo::GetPCon(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity,
                                             VARIANT_BOOL* pvarbFound, DOUBLE* pdData) {
  // The two field pointers are the current and the prior side of one value; GetNodeValue chooses
  // between them by year and period, so they must be passed in that order.
  return GetNodeValue(lScenario, lYear, lPeriod, lParent, lEntity, pvarbFound, pdData,
                      &StatutoryDescendantRecord::m_dPCon, &StatutoryDescendantRecord::m_dPConPrior, 0.0);
}

HRESULT CQxvStatutoryDescendantInfo::GetPOwn(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity,
                                             VARIANT_BOOL* pvarbFound, DOUBLE* pdData) {
  return GetNodeValue(lScenario, lYear, lPeriod, lParent, lEntity, pvarbFound, pdData,
                      &StatutoryDescendantRecord::m_dPOwn, &StatutoryDescendantRecord::m_dPOwnPrior, 0.0);
}

HRESULT CQxvStatutoryDescendantInfo::GetPDirectOwn(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent,
                                                   LONG lEntity, VARIANT_BOOL* pvarbFound, DOUBLE* pdData) {
  return GetNodeValue(lScenario, lYear, lPeriod, lParent, lEntity, pvarbFound, pdData,
                      &StatutoryDescendantRecord::m_dPDirectOwn, &StatutoryDescendantRecord::m_dPDirectOwnPrior,
                      0.0);
}

HRESULT CQxvStatutoryDescendantInfo::GetMethod(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lEntity,
                                               VARIANT_BOOL* pvarbFound, LONG* plMethod) {
  // Returns the ID of a first custom member, not a number to calculate with. The flag may be true
  // with a record that got no method cell, whose field then still has its initial value.
  return GetNodeValue(lScenario, lYear, lPeriod, lParent, lEntity, pvarbFound, plMethod,
                      &StatutoryDescendantRecord::m_lMethod, &StatutoryDescendantRecord::m_lMethodPrior, LONG{-1});
}
