// CQxvRulesOMDataCache.cpp - the data cache: where its loads are read from,
// its records, its counts and its large-cube warning.
#include "Caches/CQxvRulesOMDataCache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Dimensions/CQxvRulesOMDimension.h"
#include "RulesObject/QxvCellWriteConstants.h"
#include "QxDiagnosticReport.h"

// Fills a data buffer with records read from the cube or data source that matches a requested data
// unit, and hands them out by index. Initialize creates the buffer and takes the member
// hierarchies; InitMembers later keys the same cache to another data unit with its cubes. Loads
// and SetData add to the buffer; a count then notes the key of sub-cube 0, which GetCacheItem
// reports with each record, so a count has to come before reading. Loads, writes, counts and reads
// run under m_cs, Initialize does not. Failures inside a method body travel as exceptions and
// mostly leave it as E_FAIL.
QX_SOURCE_FILE("CQxvRulesOMDataCache.cpp");

namespace {

// The growth step the cache asks of its buffer, and the large-cube warning.
constexpr LONG kGrowSize = 2000;
// With m_lNumRecordsAtLastWarning at 0 this bound decides the first warning, since 0 + kWarnStep
// is lower; from then on the step decides.
constexpr LONG kWarnAt = 100000;
// Counted from the number at the last warning, not from round figures: a warning at 120000 records
// puts the next at 170000.
constexpr LONG kWarnStep = 50000;
constexpr LONG kLogCategory = 11;

// A load for this year answers S_OK and adds no record.
constexpr LONG kYearOutsideApp = -5;
// Stands for a dimension left open in a load. It is no single member, so FinishFlag must not look
// it up in a hierarchy.
constexpr LONG kOpen = kQxvAllMembers;

// A failing sibling call ends the method; the catch-all turns it into E_FAIL.
void Check(HRESULT hr) {
  // Success codes such as S_FALSE pass. A failure is thrown as a LONG, the type EscapedFailure
  // catches separately to look for a lack of memory.
  if (FAILED(hr)) throw LONG(hr);
}

// What a method answers for whatever escaped its body (called in a catch):
// E_FAIL, unreported. A lack of memory is noted first, so that a caller that
// must tell it from a refusal of its input still can (QxResourceWatch).
HRESULT EscapedFailure() noexcept {
  // Rethrows the exception being handled to sort it by type. Outside a catch block there would be
  // none, and the bare throw would end the process.
  try {
    throw;
  } catch (LONG hr) {
    // The count is the trace that remains of the sibling's code: a thrown E_OUTOFMEMORY is
    // answered as E_FAIL like the rest.
    if (QxIsLackOfResources(hr)) ++QxCaughtLacksOfMemory();  // a sibling's
  } catch (...) {
    return QxEscapedAs(E_FAIL);
  }
  // A thrown LONG(0) ends here too. The methods below throw it when a call succeeds but gives no
  // object, so that this case is answered as a failure.
  return E_FAIL;
}

// Runs an interface method's body: whatever escapes becomes E_FAIL.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
  // What the body returns passes unchanged, failures included; only what it throws is converted.
  // SetData relies on this to answer E_INVALIDARG for a refused amount.
  try {
    return body();
  } catch (...) {
    return EscapedFailure();
  }
}

}  // namespace

// Finds the entity's currency cube in the default currency of its parent, which node cube loads
// take as a companion. On success with a cube the caller owns the reference.
HRESULT QxGetCurrencyCube(IQxvDSMetadata* pMetadata, IQxvDSData2* pData, LONG lScenario, LONG lYear, LONG lEntity,
                          LONG lParent, LONG lValue, DOUBLE dConsolidationTimestamp, IQxvDSCurrencyCube2** ppCube) {
  if (!ppCube) return E_POINTER;
  *ppCube = nullptr;
  // For other value members the answer is S_OK with a null cube, so a caller must not take success
  // as proof of a cube; the loads pass the null on to the node cube.
  if (lValue != 8 && lValue != 6 && lValue != kQxvValueICPRecords) return S_OK;
  if (!pMetadata || !pData) return E_FAIL;
  QxComPtr<IUnknown> entitiesUnk;
  if (FAILED(pMetadata->GetEntities(entitiesUnk.Put())) || !entitiesUnk) return E_FAIL;
  QxComPtr<IQxvDSEntities> entities;
  if (FAILED(entitiesUnk->QueryInterface(IID_IQxvDSEntities, entities.PutVoid())) || !entities) return E_FAIL;
  // The cube is asked for by this value member of the parent, not by lValue, which serves only for
  // the test above.
  LONG lParentCurrencyValue = -1;
  if (FAILED(entities->GetDefaultCurrencyValueID(lParent, &lParentCurrencyValue))) return E_FAIL;
  QxComPtr<IUnknown> cubeUnk;
  HRESULT hr = pData->GetCurrencyCube(lScenario, lYear, lEntity, lParentCurrencyValue, dConsolidationTimestamp,
                                      cubeUnk.Put());
  // From here the failure codes of the data source and of the cube are passed on as they are,
  // while the metadata steps above answer E_FAIL.
  if (FAILED(hr)) return hr;
  if (!cubeUnk) return E_FAIL;
  QxComPtr<IQxvDSCurrencyCube2> cube;
  hr = cubeUnk->QueryInterface(IID_IQxvDSCurrencyCube2, cube.PutVoid());
  if (FAILED(hr)) return hr;
  if (!cube) return E_FAIL;
  *ppCube = cube.Detach();
  return hr;
}

// Looks up the amount the buffer holds for one cell. The id order is scenario, year, period, view,
// entity, parent, value, account, ICP, custom 1 to 4. *pdAmount is written only when *pbHeld
// becomes TRUE. The block is searched record by record, so the cost grows with its size.
HRESULT QxvFindBufferedAmount(IQxvMDDataBuffer* pBuffer, const LONG (&id)[13], DOUBLE* pdAmount, BOOL* pbHeld) {
  if (!pBuffer || !pdAmount || !pbHeld) return E_POINTER;
  *pbHeld = FALSE;
  LONG subCube = -1, block = -1, count = 0;
  // The sub-cube is found by scenario, year, entity, parent and value; the period then picks the
  // block in it.
  HRESULT hr = pBuffer->FindSubCube(id[0], id[1], id[4], id[5], id[6], &subCube);
  // No such sub-cube is no failure: the cell is simply not held.
  if (FAILED(hr) || subCube < 0) return hr;
  hr = pBuffer->FindBlock(subCube, id[2], &block);
  if (SUCCEEDED(hr) && block >= 0) hr = pBuffer->GetNumRecords(subCube, block, &count);
  // A failed GetRecord reaches the continue below, and the loop condition then ends the search
  // with hr kept.
  for (LONG i = 0; SUCCEEDED(hr) && block >= 0 && i < count; ++i) {
    LONG r[7];
    DOUBLE value = 0.0;
    VARIANT_BOOL noData = VARIANT_TRUE;
    // The record gives view, account, ICP and the four customs as r[0] to r[6]. The view is
    // compared with id[3], and r[1] to r[6] with id[7] to id[12].
    hr = pBuffer->GetRecord(subCube, block, i, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &value, &noData);
    // A record of another view of the cell (the periodic one) is another cell.
    if (FAILED(hr) || r[0] != id[3] || !std::equal(r + 1, r + 7, id + 7)) continue;
    // A record that is there but has no data counts as not held, so an amount added to it has
    // nothing to overflow with.
    if (noData == VARIANT_FALSE && !QxIsNoData(value)) {
      *pdAmount = value;
      *pbHeld = TRUE;
    }
    // The first record that matches the cell decides, with or without data.
    break;
  }
  // The enumeration is closed after a failed read as well. The earlier failure is the answer; the
  // result of closing counts only when the reads succeeded.
  const HRESULT ended = pBuffer->EndEnumeration();
  return FAILED(hr) ? hr : ended;
}

// ---- construction, Initialize, Uninitialize ------------------------------------

CQxvRulesOMDataCache::~CQxvRulesOMDataCache() {
  // Uninitialize takes no lock of its own.
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

// S_FALSE is a success code too, so a caller has to compare with S_OK and not use SUCCEEDED.
HRESULT CQxvRulesOMDataCache::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IQxvRulesOMDataCache) ? S_OK : S_FALSE;
}

// Leaves the cache either complete or holding nothing: a failure after the argument check releases
// what was already taken. It runs without m_cs, so it has to end before the cache is given to
// other threads.
HRESULT CQxvRulesOMDataCache::Initialize(const OLECHAR* pszInputParametersForErrorLogging, IQxvDSMetadata* pMetadata,
                                         IQxvDSData2* pData, LONG lScenario, LONG lYear, LONG lEntity, LONG lParent,
                                         LONG lValue, DOUBLE dConsolidationTimestamp,
                                         IQxvDSCurrencyCube2* pCurrencyCube, IQxvDSNodeCube2* pNodeCube,
                                         IQxvDSTempCubeCache* pTempCubeCache) {
  (void)pTempCubeCache;  // given later by InitMembers
  // Checked before Uninitialize, so a call refused here leaves an earlier initialisation as it
  // was.
  if (!pMetadata || !pData) return E_POINTER;
  Uninitialize();
  try {
    m_strInputParametersForErrorLogging = pszInputParametersForErrorLogging;
    m_pMetadata = QxComPtr<IQxvDSMetadata>::Share(pMetadata);
    m_pData = QxComPtr<IQxvDSData2>::Share(pData);
    m_lScenario = lScenario;
    m_lYear = lYear;
    m_lEntity = lEntity;
    m_lParent = lParent;
    m_lValue = lValue;
    m_dConsolidationTimestamp = dConsolidationTimestamp;
    // A key noted by a count before this call belongs to a buffer that has just been released.
    ResetEnumKey();
    // Both cubes may be null, as for the pool's caches, which get theirs from InitMembers when a
    // slot is lent.
    m_pCurrencyCube = QxComPtr<IQxvDSCurrencyCube2>::Share(pCurrencyCube);
    m_pNodeCube = QxComPtr<IQxvDSNodeCube2>::Share(pNodeCube);

    // The buffer is kept under two interfaces: IUnknown is what the cubes and the data source take
    // as their target, IQxvMDDataBuffer is what this class calls itself.
    HRESULT hr = CoCreateInstance(CLSID_QxvMDDataBuffer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  m_pIUnkMDDataBuffer.PutVoid());
    Check(hr);
    if (!m_pIUnkMDDataBuffer) throw LONG(0);
    hr = m_pIUnkMDDataBuffer->QueryInterface(IID_IQxvMDDataBuffer, m_pMDDataBuffer.PutVoid());
    if (FAILED(hr) || !m_pMDDataBuffer) throw LONG(0);
    (void)m_pMDDataBuffer->SetGrowSize(kGrowSize);

    // The hierarchies that tell a parent member from a base one.
    auto takeTree = [&](HRESULT (IQxvDSMetadata::*getter)(IUnknown**), QxComPtr<IQxvDSTreeInfo>& tree) {
      // The dimension is held only during the call; the cache keeps its tree interface alone. hr
      // is the method's own variable, so the last tree's code is what Initialize returns.
      QxComPtr<IUnknown> dimension;
      hr = (m_pMetadata.Get()->*getter)(dimension.Put());
      if (FAILED(hr) || !dimension) throw LONG(0);
      hr = dimension->QueryInterface(IID_IQxvDSTreeInfo, tree.PutVoid());
      if (FAILED(hr) || !tree) throw LONG(0);
    };
    takeTree(&IQxvDSMetadata::GetAccounts, m_pAccountsTree);
    takeTree(&IQxvDSMetadata::GetICPs, m_pICPsTree);
    takeTree(&IQxvDSMetadata::GetCustom1, m_pCustomTree[0]);
    takeTree(&IQxvDSMetadata::GetCustom2, m_pCustomTree[1]);
    takeTree(&IQxvDSMetadata::GetCustom3, m_pCustomTree[2]);
    takeTree(&IQxvDSMetadata::GetCustom4, m_pCustomTree[3]);
    // Set only after the last tree is taken, because HoldsItsState demands that the flag and all
    // the interfaces agree.
    m_bInitialized = 1;
    m_lNumRecordsAtLastWarning = 0;
    QX_ASSERT(HoldsItsState());
    return hr;
  } catch (...) {
    // Brings flag and interfaces back to the empty state. EscapedFailure has to be called inside
    // this catch, as it rethrows the current exception.
    Uninitialize();
    QX_ASSERT(HoldsItsState());
    return EscapedFailure();
  }
}

// Checks that the flag and the held interfaces say the same. The cubes and the temporary cube
// cache are left out, since an initialised cache may well have none.
bool CQxvRulesOMDataCache::HoldsItsState() const noexcept {
  const bool held[] = {bool(m_pMetadata),     bool(m_pData),         bool(m_pMDDataBuffer),  bool(m_pIUnkMDDataBuffer),
                       bool(m_pAccountsTree), bool(m_pICPsTree),     bool(m_pCustomTree[0]), bool(m_pCustomTree[1]),
                       bool(m_pCustomTree[2]), bool(m_pCustomTree[3])};
  // Initialised: the buffer every load fills and everything it was made from.
  // Not initialised: none of them, so that nothing a failed Initialize took stays held.
  for (bool h : held)
    if (h != (m_bInitialized != 0)) return false;
  return true;
}

void CQxvRulesOMDataCache::Uninitialize() noexcept {
  // The function is noexcept and also runs in the destructor: an exception that left it would end
  // the process.
  try {
    m_bInitialized = 0;
    m_strInputParametersForErrorLogging = u"";
    m_pAccountsTree.Reset();
    m_pICPsTree.Reset();
    for (auto& tree : m_pCustomTree) tree.Reset();
    m_pMetadata.Reset();
    m_pData.Reset();
    m_pMDDataBuffer.Reset();
    m_pIUnkMDDataBuffer.Reset();
    m_pCurrencyCube.Reset();
    m_pNodeCube.Reset();
    m_pTempCubeCache.Reset();
  } catch (...) {
  }
  QX_ASSERT(HoldsItsState());
}

void CQxvRulesOMDataCache::ResetEnumKey() {
  // -1 means that no sub-cube has been noted; GetCacheItem would report it as the key.
  m_lEnumScenario = m_lEnumYear = m_lEnumEntity = m_lEnumParent = m_lEnumValue = m_lEnumPeriod = -1;
}

// Keys the cache to another data unit and swaps its cubes, leaving buffer and hierarchies alone,
// which lets a pooled cache be lent again without a new Initialize. Old records stay until
// ClearCache, so the pool clears first. Null text, ids of -1 and null cubes key it to nothing.
HRESULT CQxvRulesOMDataCache::InitMembers(BSTR bstrInputParametersForErrorLogging, LONG lScenario, LONG lYear,
                                          LONG lEntity, LONG lParent, LONG lValue, DOUBLE dConsolidationTimestamp,
                                          IUnknown* pIUnkCurrencyCube, IUnknown* pIUnkNodeCube,
                                          IUnknown* pIUnkQxvDSTempCubeCache) {
  QxCriticalSectionLock lock(m_cs);
  return Guarded([&]() -> HRESULT {
    m_strInputParametersForErrorLogging.AssignBSTR(bstrInputParametersForErrorLogging);
    m_lScenario = lScenario;
    m_lYear = lYear;
    m_lEntity = lEntity;
    m_lParent = lParent;
    m_lValue = lValue;
    m_dConsolidationTimestamp = dConsolidationTimestamp;
    // Dropped before the arguments are looked at, so a null argument really means no cube and no
    // load can be served from the previous unit's cube.
    m_pCurrencyCube.Reset();
    m_pNodeCube.Reset();
    m_pTempCubeCache.Reset();
    HRESULT hr = S_OK;
    if (pIUnkCurrencyCube) {
      hr = pIUnkCurrencyCube->QueryInterface(IID_IQxvDSCurrencyCube2, m_pCurrencyCube.PutVoid());
      // A cube that lacks the wanted interface is a failure, not a missing cube; the code of
      // QueryInterface is replaced by E_FAIL.
      if (FAILED(hr) || !m_pCurrencyCube) return E_FAIL;
    }
    if (pIUnkNodeCube) {
      hr = pIUnkNodeCube->QueryInterface(IID_IQxvDSNodeCube2, m_pNodeCube.PutVoid());
      if (FAILED(hr) || !m_pNodeCube) return E_FAIL;
    }
    if (pIUnkQxvDSTempCubeCache) {
      hr = pIUnkQxvDSTempCubeCache->QueryInterface(IID_IQxvDSTempCubeCache, m_pTempCubeCache.PutVoid());
      if (FAILED(hr) || !m_pTempCubeCache) return E_FAIL;
    }
    return hr;
  });
}

// Empties the buffer only. The data unit, the cubes and the key noted by the last count stay.
HRESULT CQxvRulesOMDataCache::ClearCache() {
  QxCriticalSectionLock lock(m_cs);
  if (!m_bInitialized) return E_UNEXPECTED;
  QX_ASSERT(HoldsItsState());
  // A buffer that could not be emptied still holds the old records, which
  // the next load would add to: its failure is the answer.
  return Guarded([&]() -> HRESULT { return m_pMDDataBuffer->Clear(); });
}

// ---- loads -----------------------------------------------------------------------------

CQxvRulesOMDataCache::Source CQxvRulesOMDataCache::ChooseSource(LONG lScenario, LONG lYear, LONG lEntity,
                                                                LONG lParent, LONG lValue) {
  // The cubes are asked for their own data unit here; the cache's m_l members play no part. At
  // most one of the two tests can succeed, because the first demands a value that is no node value
  // and the second demands one.
  if (m_pCurrencyCube) {
    LONG s = -1, y = -1, e = -1, v = -1;
    // The division drops the remainder: for a cube of value 15 a request for 17 gives 5 on both
    // sides and matches, while 18 gives 6 and does not. The parent is not compared, as a currency
    // cube does not name one.
    Check(m_pCurrencyCube->GetPOV(&s, &y, &e, &v));
    // 15, 16 and 17 form one group of three value members, 18 to 20 the next.
    if (s == lScenario && y == lYear && e == lEntity && !QxvIsNodeValue(lValue) && lValue / 3 == v / 3)
      return Source::CurrencyCube;
  }
  if (m_pNodeCube && QxvIsNodeValue(lValue)) {
    // Unlike the currency cube, a node cube belongs to one parent, so the parent has to match as
    // well.
    LONG s = -1, y = -1, e = -1, par = -1;
    Check(m_pNodeCube->GetPOV(&s, &y, &e, &par));
    if (s == lScenario && y == lYear && e == lEntity && par == lParent) return Source::NodeCube;
  }
  // LoadDataToCache next tries the temporary cube cache and then the data source;
  // LoadConsolidatableDataToCache goes straight to the data source.
  return Source::Elsewhere;
}

// Decides the flag passed to FinishLoad: TRUE for certain value members, or when a requested
// member has children in its hierarchy. From 15 on, the first value of each group of three counts:
// 18 gives (18 - 15) % 3 = 0 and TRUE, 19 gives 1 and goes on to the members.
BOOL CQxvRulesOMDataCache::FinishFlag(LONG lValue, LONG lAccount, LONG lICP, const LONG (&customs)[4]) {
  if (lValue == 1 || lValue == 3 || lValue == 6 || lValue == 8 || (lValue >= 15 && (lValue - 15) % 3 == 0))
    return TRUE;
  auto hasChildren = [](IQxvDSTreeInfo* tree, LONG id) {
    VARIANT_BOOL vb = VARIANT_FALSE;
    // A missing hierarchy counts as a failure and not as "no children", which would quietly give
    // the wrong flag.
    HRESULT hr = tree ? tree->HasChildren(id, &vb) : E_POINTER;
    if (FAILED(hr)) QX_RAISE(hr, u"");
    return vb != VARIANT_FALSE;
  };
  if (lAccount != kOpen && hasChildren(m_pAccountsTree.Get(), lAccount)) return TRUE;
  // -4 and kQxvICPNone are, like an open ICP, not looked up in the hierarchy; for the customs
  // below the same holds for member 0.
  if (lICP != kOpen && lICP != -4 && lICP != kQxvICPNone && hasChildren(m_pICPsTree.Get(), lICP)) return TRUE;
  for (int i = 0; i < 4; ++i)
    if (customs[i] != kOpen && customs[i] != 0 && hasChildren(m_pCustomTree[i].Get(), customs[i])) return TRUE;
  return FALSE;
}

// Adds the records of one request to the buffer, from the cache's own cubes, the temporary cube
// cache or the data source, in this order. Account, ICP and customs may be kOpen.
HRESULT CQxvRulesOMDataCache::LoadDataToCache(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                              LONG lParent, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                              LONG lCustom2, LONG lCustom3, LONG lCustom4) {
  QxCriticalSectionLock lock(m_cs);
  if (!m_bInitialized) return E_UNEXPECTED;
  QX_ASSERT(HoldsItsState());
  return Guarded([&]() -> HRESULT {
    if (lYear == kYearOutsideApp) return S_OK;
    const Source source = ChooseSource(lScenario, lYear, lEntity, lParent, lValue);
    IQxvMDDataBuffer* buffer = m_pMDDataBuffer.Get();
    IUnknown* target = m_pIUnkMDDataBuffer.Get();

    // A load into an empty block is bracketed and finished; one that adds to records already there is not.
    LONG lPrior = 0, lSubCube = -1, lBlock = -1;
    // A missing sub-cube or block leaves lPrior at 0, just like an empty block. Only the requested
    // period counts: records of another period do not make this load an addition.
    Check(buffer->FindSubCube(lScenario, lYear, lEntity, lParent, lValue, &lSubCube));
    if (lSubCube >= 0) {
      Check(buffer->FindBlock(lSubCube, lPeriod, &lBlock));
      if (lBlock >= 0) Check(buffer->GetNumRecords(lSubCube, lBlock, &lPrior));
    }
    const LONG customs[4] = {lCustom1, lCustom2, lCustom3, lCustom4};
    // Worked out before the load state changes, so that a failing hierarchy query ends the method
    // with the buffer untouched.
    const BOOL bFinish = FinishFlag(lValue, lAccount, lICP, customs);
    HRESULT hr = S_OK;
    // Opens the bracket that the same test closes below. lPrior must keep this first value, or a
    // load could be opened and never finished.
    if (lPrior == 0) Check(hr = buffer->SetLoadState(VARIANT_FALSE));

    // Declared outside the lambda, so the companion lives until the method returns and not just
    // for the cube's call.
    QxComPtr<IQxvDSCurrencyCube2> companion;
    auto fromCurrencyCube = [&](IQxvDSCurrencyCube2* cube) {
      // Scenario, year and entity are not passed: the cube was chosen because it stands for them.
      Check(hr = cube->LoadDataToBuffer(lPeriod, lView, lValue, lAccount, lICP, lCustom1, lCustom2, lCustom3,
                                        lCustom4, -1, target));
    };
    auto fromNodeCube = [&](IQxvDSNodeCube2* cube) {
      // The companion stays null for most value members, and the cube is then called with null.
      Check(QxGetCurrencyCube(m_pMetadata.Get(), m_pData.Get(), lScenario, lYear, lEntity, lParent, lValue,
                              m_dConsolidationTimestamp, companion.Put()));
      Check(hr = cube->LoadDataToBuffer(companion.Get(), lPeriod, lView, lValue, lAccount, lICP, lCustom1, lCustom2,
                                        lCustom3, lCustom4, -1, target));
    };
    if (source == Source::CurrencyCube) {
      fromCurrencyCube(m_pCurrencyCube.Get());
    } else if (source == Source::NodeCube) {
      fromNodeCube(m_pNodeCube.Get());
    } else {
      bool loaded = false;
      if (m_pTempCubeCache) {
        // The temporary cube cache keeps its cubes alive: used without a reference of our own.
        LONG r1 = 0, r2 = 0, r3 = 0;
        // The kind of value decides which cube is asked for: node cubes are found by parent,
        // currency cubes by value.
        if (QxvIsNodeValue(lValue)) {
          IQxvDSNodeCube2* cube = nullptr;
          // Success with a null cube means there is none to use, and the load falls through to the
          // data source. The last three results are not used here.
          Check(m_pTempCubeCache->GetNodeCube(lScenario, lYear, lEntity, lParent, &cube, &r1, &r2, &r3));
          if (cube) fromNodeCube(cube), loaded = true;
        } else {
          IQxvDSCurrencyCube2* cube = nullptr;
          Check(m_pTempCubeCache->GetCurrencyCube(lScenario, lYear, lEntity, lValue, &cube, &r1, &r2, &r3));
          if (cube) fromCurrencyCube(cube), loaded = true;
        }
      }
      // The data source is tied to no data unit, so it gets the full key and the timestamp.
      if (!loaded)
        Check(hr = m_pData->LoadDataToBuffer(lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, lAccount,
                                             lICP, lCustom1, lCustom2, lCustom3, lCustom4, -1,
                                             m_dConsolidationTimestamp, target));
    }
    if (lPrior == 0) {
      // The load state is set back before FinishLoad, and both happen only once the records are
      // in.
      Check(hr = buffer->SetLoadState(VARIANT_TRUE));
      Check(hr = buffer->FinishLoad(bFinish ? VARIANT_TRUE : VARIANT_FALSE));
    }
    return hr;
  });
}

// Shared body of the two whole-unit loads; bExceptICPNone selects the variant that leaves out the
// ICP none records. Unlike LoadDataToCache it neither brackets nor finishes the load and does not
// ask the temporary cube cache.
HRESULT CQxvRulesOMDataCache::LoadAll(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                      LONG lParent, LONG lValue, bool bExceptICPNone) {
  QxCriticalSectionLock lock(m_cs);
  if (!m_bInitialized) return E_UNEXPECTED;
  QX_ASSERT(HoldsItsState());
  return Guarded([&]() -> HRESULT {
    if (lYear == kYearOutsideApp) return S_OK;
    // These loads go by the cache's own data unit, not by what the cubes say of themselves.
    IUnknown* target = m_pIUnkMDDataBuffer.Get();
    const bool sameEntity = m_lScenario == lScenario && m_lYear == lYear && m_lEntity == lEntity;
    HRESULT hr = S_OK;
    // Takes the cache's value as the last of its range: a cache keyed to 17 reads 15, 16 and 17
    // from its cube, while 14 or 18 goes to the data source.
    if (m_pCurrencyCube && sameEntity && !QxvIsNodeValue(lValue) && !QxvIsNodeValue(m_lValue) &&
        m_lValue - 2 <= lValue && lValue <= m_lValue) {
      Check(hr = bExceptICPNone ? m_pCurrencyCube->LoadAllDataExceptICPNoneToBuffer(lPeriod, lView, lValue, -1, target)
                                : m_pCurrencyCube->LoadAllDataToBuffer(lPeriod, lView, lValue, -1, target));
      return hr;
    }
    // The intercompany records value is let through to the node cube only in the variant without
    // ICP none; there it has a branch of its own below.
    const bool nodeValue = QxvIsNodeValue(lValue) || (bExceptICPNone && lValue == kQxvValueICPRecords);
    if (m_pNodeCube && sameEntity && m_lParent == lParent && nodeValue && QxvIsNodeValue(m_lValue)) {
      QxComPtr<IQxvDSCurrencyCube2> companion;
      Check(QxGetCurrencyCube(m_pMetadata.Get(), m_pData.Get(), lScenario, lYear, lEntity, lParent, lValue,
                              m_dConsolidationTimestamp, companion.Put()));
      if (!bExceptICPNone) {
        Check(hr = m_pNodeCube->LoadAllDataToBuffer(companion.Get(), lPeriod, lView, lValue, -1, target));
      } else if (lValue != kQxvValueICPRecords) {
        Check(hr = m_pNodeCube->LoadAllDataExceptICPNoneToBuffer(companion.Get(), lPeriod, lView, lValue, -1,
                                                                 target));
      } else {
        // The intercompany records of the entity are read against the parent's own cube.
        QxComPtr<IUnknown> parentUnk;
        // Here the parent takes the entity's place in the request, with value 0 and timestamp 0.0
        // instead of the cache's own.
        Check(m_pData->GetCurrencyCube(lScenario, lYear, lParent, 0, 0.0, parentUnk.Put()));
        if (!parentUnk) throw LONG(0);
        QxComPtr<IQxvDSCurrencyCube2> parentCube;
        Check(parentUnk->QueryInterface(IID_IQxvDSCurrencyCube2, parentCube.PutVoid()));
        if (!parentCube) throw LONG(0);
        // Both cubes go along: the companion belongs to the entity, parentCube to its parent.
        // lEntity is named because the parent's cube does not tell which child is meant.
        Check(hr = m_pNodeCube->LoadICPDataToBuffer(companion.Get(), parentCube.Get(), lEntity, lPeriod, lView,
                                                    kQxvValueICPRecords, -1, target));
      }
      return hr;
    }
    // Reached when neither cube fits the cache's unit and the request; the data source gets the
    // full key.
    Check(hr = bExceptICPNone
                   ? m_pData->LoadAllDataExceptICPNoneToBuffer(lScenario, lYear, lPeriod, lView, lEntity, lParent,
                                                               lValue, -1, m_dConsolidationTimestamp, target)
                   : m_pData->LoadAllDataToBuffer(lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, -1,
                                                  m_dConsolidationTimestamp, target));
    return hr;
  });
}

HRESULT CQxvRulesOMDataCache::LoadAllDataToCache(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                                 LONG lParent, LONG lValue) {
  // No lock is taken here, as LoadAll takes it.
  return LoadAll(lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, false);
}

HRESULT CQxvRulesOMDataCache::LoadAllDataToCacheExceptICPNONE(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView,
                                                              LONG lEntity, LONG lParent, LONG lValue) {
  return LoadAll(lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, true);
}

// Loads through the same choice of source as LoadDataToCache, but without its bracket, FinishLoad
// or temporary cube cache.
HRESULT CQxvRulesOMDataCache::LoadConsolidatableDataToCache(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView,
                                                            LONG lEntity, LONG lParent, LONG lValue, LONG lAccount,
                                                            LONG lICP, LONG lCustom1, LONG lCustom2, LONG lCustom3,
                                                            LONG lCustom4) {
  QxCriticalSectionLock lock(m_cs);
  if (!m_bInitialized) return E_UNEXPECTED;
  QX_ASSERT(HoldsItsState());
  // Only a failure before the load becomes E_FAIL; the load's own answer is returned as it is.
  if (lYear == kYearOutsideApp) return S_OK;
  QxComPtr<IQxvDSCurrencyCube2> companion;
  Source source = Source::Elsewhere;
  // Choosing the source and fetching the companion can throw, so they run guarded; source and
  // companion are declared outside because the load after it needs them.
  HRESULT hr = Guarded([&]() -> HRESULT {
    source = ChooseSource(lScenario, lYear, lEntity, lParent, lValue);
    if (source == Source::NodeCube)
      Check(QxGetCurrencyCube(m_pMetadata.Get(), m_pData.Get(), lScenario, lYear, lEntity, lParent, lValue,
                              m_dConsolidationTimestamp, companion.Put()));
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  IUnknown* target = m_pIUnkMDDataBuffer.Get();
  switch (source) {
    case Source::CurrencyCube:
      return m_pCurrencyCube->LoadConsolidatableDataToBuffer(lPeriod, lView, lValue, lAccount, lICP, lCustom1,
                                                             lCustom2, lCustom3, lCustom4, -1, target);
    case Source::NodeCube:
      // The companion is null unless the value is one QxGetCurrencyCube serves.
      return m_pNodeCube->LoadConsolidatableDataToBuffer(companion.Get(), lPeriod, lView, lValue, lAccount, lICP,
                                                         lCustom1, lCustom2, lCustom3, lCustom4, -1, target);
    case Source::Elsewhere:
      break;
  }
  return m_pData->LoadConsolidatableDataToBuffer(lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, lAccount,
                                                 lICP, lCustom1, lCustom2, lCustom3, lCustom4, -1,
                                                 m_dConsolidationTimestamp, target);
}

// ---- records -----------------------------------------------------------------------------

HRESULT CQxvRulesOMDataCache::SetData(LONG lScenario, LONG lYear, LONG lPeriod, LONG lView, LONG lEntity,
                                      LONG lParent, LONG lValue, LONG lAccount, LONG lICP, LONG lCustom1,
                                      LONG lCustom2, LONG lCustom3, LONG lCustom4, DOUBLE dData,
                                      BOOL bAddToExitingDataInCache) {
  QxCriticalSectionLock lock(m_cs);
  // Writes one amount, replacing or adding to what the cell holds. A refused amount is answered
  // with E_INVALIDARG, a failed write with E_FAIL.
  if (!m_bInitialized || !m_pMDDataBuffer) return E_UNEXPECTED;
  QX_ASSERT(HoldsItsState());
  return Guarded([&]() -> HRESULT {
    // Refused before anything is stored, as the rules object's writes refuse
    // them: an amount that is no number, or a sum of two that is none.
    const LONG id[13] = {lScenario, lYear, lPeriod,  lView,    lEntity,  lParent,  lValue,
                         lAccount,  lICP,  lCustom1, lCustom2, lCustom3, lCustom4};
    if (!IsStorable(dData, bAddToExitingDataInCache, id)) return RefuseAmount(__LINE__);
    // Filled by the write and compared with the last warning in 64 bits, because that number plus
    // kWarnStep could pass the range of LONG.
    LONG lNumRecords = 0;
    const HRESULT hr = m_pMDDataBuffer->SetData(lScenario, lYear, lPeriod, lView, lEntity, lParent, lValue, lAccount,
                                                lICP, lCustom1, lCustom2, lCustom3, lCustom4, dData, VARIANT_FALSE,
                                                bAddToExitingDataInCache ? VARIANT_TRUE : VARIANT_FALSE,
                                                &lNumRecords);
    if (FAILED(hr)) {
      // The log gets the size of the cube, the buffer's own code is dropped.
      ReportFailedWrite(lScenario, lYear, lEntity, lParent, lValue);
      return E_FAIL;
    }
    // Two comparisons per write; the message is built only at a warning.
    if (lNumRecords >= kWarnAt &&
        static_cast<int64_t>(lNumRecords) >= static_cast<int64_t>(m_lNumRecordsAtLastWarning) + kWarnStep)
      WarnLargeCube(lScenario, lYear, lEntity, lParent, lValue, lNumRecords);
    return hr;
  });
}

// Tells whether the amount, or its sum with the one already held, can be stored. A failing lookup
// throws and so ends SetData with E_FAIL, not as a refusal.
bool CQxvRulesOMDataCache::IsStorable(DOUBLE dData, BOOL bAdd, const LONG (&id)[13]) {
  // Infinities and NaN are refused, except a value that QxIsNoData recognises as no data.
  if (!std::isfinite(dData)) return QxIsNoData(dData);
  // Only an amount this large can carry a finite one past the doubles.
  if (!bAdd || !QxvCanOverflow(dData)) return true;
  DOUBLE held = 0.0;
  BOOL found = FALSE;
  // The search through the block is paid only for an addition of a very large amount; ordinary
  // writes have returned above.
  Check(QxvFindBufferedAmount(m_pMDDataBuffer.Get(), id, &held, &found));
  // 1.0e308 added to a held 1.0e308 passes the largest double, about 1.8e308, and is refused;
  // added to -1.0e308 it gives 0 and is stored.
  return !found || std::isfinite(held + dData);
}

// Reports the refusal and supplies SetData's answer. lLine is the caller's line, so the report
// points to the check and not to this helper.
HRESULT CQxvRulesOMDataCache::RefuseAmount(LONG lLine) noexcept {
  // Kind 0, to a new error handler: the cache holds none.
  ReportError(E_INVALIDARG, lLine, 1, 1, u"", kQxSourceFile, u"", u"", nullptr);
  return E_INVALIDARG;
}

void CQxvRulesOMDataCache::WarnLargeCube(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, LONG lValue,
                                         LONG lNumRecords) {
  // The next warning waits for another step even when this one cannot be sent.
  m_lNumRecordsAtLastWarning = lNumRecords;
  CWideString message;
  // The text is empty while the cache is keyed to nothing; the separator is then left out too.
  if (!m_strInputParametersForErrorLogging.IsEmpty()) message = m_strInputParametersForErrorLogging + u";  ";
  CWideString cube;
  cube.Format(u"The cube Scenario = %d, Year = %d, Entity = %d, Parent = %d, Value = %d, contains at least %d records.",
              lScenario, lYear, lEntity, lParent, lValue, lNumRecords);
  message += cube;
  QxLogDiagnostic(QxDiagnosticLevel::Warning, kLogCategory, kQxSourceFile, __LINE__, message.c_str(), 0,
                  message.c_str());
}

// Logs how many records the cube holds over all its blocks after a write has failed. It is only a
// report: when the numbers cannot be read it gives up silently, and SetData answers E_FAIL all the
// same.
void CQxvRulesOMDataCache::ReportFailedWrite(LONG lScenario, LONG lYear, LONG lEntity, LONG lParent, LONG lValue) {
  IQxvMDDataBuffer* buffer = m_pMDDataBuffer.Get();
  LONG lSubCube = -1, lNumBlocks = 0;
  if (FAILED(buffer->FindSubCube(lScenario, lYear, lEntity, lParent, lValue, &lSubCube)) ||
      FAILED(buffer->GetNumBlocks(lSubCube, &lNumBlocks)))
    return;
  // Each block's count fits a LONG, but the sum of several may not.
  int64_t total = 0;
  for (LONG b = 0; b < lNumBlocks; ++b) {
    LONG n = 0;
    if (FAILED(buffer->GetNumRecords(lSubCube, b, &n))) return;
    total += n;
  }
  CWideString message;
  message.Format(u"The cube Scenario = %d, Year = %d, Entity = %d, Parent = %d, Value = %d, contains about %lld records.",
                 lScenario, lYear, lEntity, lParent, lValue, static_cast<long long>(total));
  QxLogDiagnostic(QxDiagnosticLevel::Error, kLogCategory, kQxSourceFile, __LINE__, message.c_str(), 0,
                  message.c_str());
}

// Counts the records of the first block of the first sub-cube and notes its key for GetCacheItem.
// Further blocks and sub-cubes are not counted. With bKeepOpen the buffer's enumeration stays open
// after success.
HRESULT CQxvRulesOMDataCache::CountBlockZero(LONG* plCount, bool bKeepOpen) {
  QxCriticalSectionLock lock(m_cs);
  if (!m_bInitialized) return E_UNEXPECTED;
  QX_ASSERT(HoldsItsState());
  if (!plCount) return E_INVALIDARG;
  *plCount = 0;
  // An empty buffer gives S_OK, a count of 0 and a key of -1, not the key of an earlier count.
  ResetEnumKey();
  bool counting = false;  // once the buffer has answered, its enumeration is closed on the way out
  HRESULT hr = Guarded([&]() -> HRESULT {
    LONG lNumSubCubes = 0;
    Check(m_pMDDataBuffer->GetNumSubCubes(&lNumSubCubes));
    // Set after the first call has succeeded: if that one fails there is no enumeration to close.
    counting = true;
    LONG lCount = 0;
    if (lNumSubCubes > 0) {
      Check(m_pMDDataBuffer->GetNumRecords(0, 0, &lCount));
      // When the enumeration is kept open, a block without records leaves the key at -1; the plain
      // count notes the key even then.
      if (!bKeepOpen || lCount > 0) {
        Check(m_pMDDataBuffer->GetSubCubeKey(0, &m_lEnumScenario, &m_lEnumYear, &m_lEnumEntity, &m_lEnumParent,
                                             &m_lEnumValue));
        Check(m_pMDDataBuffer->GetBlockPeriod(0, 0, &m_lEnumPeriod));
      }
    }
    *plCount = lCount;
    return S_OK;
  });
  // After a failure the enumeration is closed even with bKeepOpen, so the caller has to end it
  // only after a success.
  if (counting && (FAILED(hr) || !bKeepOpen)) {
    // A count whose enumeration cannot be closed is a failure too, and the count is set back to 0
    // below.
    if (FAILED(m_pMDDataBuffer->EndEnumeration())) hr = E_FAIL;
  }
  if (FAILED(hr)) *plCount = 0;
  return hr;
}

// Closes the enumeration but keeps the noted key, so records can be read by GetCacheItem right
// after it, as the rules object does with its pooled caches.
HRESULT CQxvRulesOMDataCache::GetNumItemsInCache(LONG* plNumItems) { return CountBlockZero(plNumItems, false); }

// After a success the caller has to finish with EndEnumerationOfOneSubCube.
HRESULT CQxvRulesOMDataCache::BeginEnumerationOfOneSubCube(LONG* plNumRecords) {
  return CountBlockZero(plNumRecords, true);
}

// Reads one record of the block the last count looked at; lItem runs from 0 to that count less
// one. Without a count first, the scenario, year, period, entity, parent and value come back as
// -1.
HRESULT CQxvRulesOMDataCache::GetCacheItem(LONG lItem, LONG* plScenario, LONG* plYear, LONG* plPeriod, LONG* plView,
                                           LONG* plEntity, LONG* plParent, LONG* plValue, LONG* plAccount,
                                           LONG* plICP, LONG* plCustom1, LONG* plCustom2, LONG* plCustom3,
                                           LONG* plCustom4, DOUBLE* pdData, VARIANT_BOOL* pbIsNoData) {
  QxCriticalSectionLock lock(m_cs);
  LONG* ids[13] = {plScenario, plYear,    plPeriod,  plView,    plEntity,  plParent, plValue,
                   plAccount,  plICP,     plCustom1, plCustom2, plCustom3, plCustom4};
  // Each pointer is checked before the first write, so a call refused with E_POINTER changes
  // nothing.
  for (LONG* p : ids)
    if (!p) return E_POINTER;
  if (!pdData || !pbIsNoData) return E_POINTER;
  for (LONG* p : ids) *p = -1;
  *pdData = 0.0;
  *pbIsNoData = VARIANT_TRUE;
  if (!m_bInitialized) return E_UNEXPECTED;
  QX_ASSERT(HoldsItsState());
  HRESULT hr = Guarded([&]() -> HRESULT {
    // The buffer's flag goes through a variable of our own, so the caller gets exactly TRUE or FALSE.
    VARIANT_BOOL vbNoData = VARIANT_TRUE;
    // The record itself has only view, account, ICP, customs and amount; the rest of the key is
    // the same for the whole block and comes from the m_lEnum members.
    Check(m_pMDDataBuffer->GetRecord(0, 0, lItem, plView, plAccount, plICP, plCustom1, plCustom2, plCustom3,
                                     plCustom4, pdData, &vbNoData));
    *pbIsNoData = vbNoData != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    // The caller gets 0.0 for a record without data, whatever the buffer keeps in its place.
    if (*pbIsNoData) *pdData = 0.0;
    *plScenario = m_lEnumScenario;
    *plYear = m_lEnumYear;
    *plEntity = m_lEnumEntity;
    *plParent = m_lEnumParent;
    *plValue = m_lEnumValue;
    *plPeriod = m_lEnumPeriod;
    return S_OK;
  });
  // Here the flag becomes FALSE although it was preset to TRUE, so a failed read looks like an
  // amount of 0.0 and only the result code tells them apart.
  if (FAILED(hr)) {
    *pdData = 0.0;
    *pbIsNoData = VARIANT_FALSE;
    return E_FAIL;
  }
  return hr;
}

// Closes what BeginEnumerationOfOneSubCube left open. The noted key stays until the next count or
// Initialize.
HRESULT CQxvRulesOMDataCache::EndEnumerationOfOneSubCube() {
  QxCriticalSectionLock lock(m_cs);
  if (!m_bInitialized) return E_UNEXPECTED;
  QX_ASSERT(HoldsItsState());
  return Guarded([&]() -> HRESULT {
    Check(m_pMDDataBuffer->EndEnumeration());
    return S_OK;
  });
}
