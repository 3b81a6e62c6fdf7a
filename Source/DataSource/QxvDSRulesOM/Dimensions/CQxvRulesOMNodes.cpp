// CQxvRulesOMNodes.cpp - QX.Node: construction, Initialize, the node's members,
// the node of a POV text, and the relations and counts of the organisation by
// period. The ownership values and the method are in CQxvRulesOMNodes_Ownership.cpp.
#include "Dimensions/CQxvRulesOMNodes.h"

#include "Dimensions/QxvRulesOMList.h"

// CQxvRulesOMNodes_Ownership.cpp declares the same source name, so a report raised in either file
// names CQxvRulesOMNodes.cpp.
QX_SOURCE_FILE("CQxvRulesOMNodes.cpp");

CQxvRulesOMNodes::CQxvRulesOMNodes() = default;

CQxvRulesOMNodes::~CQxvRulesOMNodes() {
  // Uninitialize takes no lock itself, so the destructor takes it here. The guard is a local and
  // goes out of scope before the members are destroyed, so m_cs still exists when it is released.
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMNodes::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, IID_IQxvRulesOMNodes) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMNodes::Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM, IUnknown* pIUnkOrgByPeriod,
                                     IUnknown* pIUnkData) {
  // Tested before anything is reset: a call with a null argument leaves an object that was already
  // initialised as it was.
  if (!pMetadata || !pIUnkRulesOM || !pIUnkOrgByPeriod || !pIUnkData) return E_POINTER;
  // A repeated call starts from the empty state. This also clears the validation mode, the error
  // handler and the five node members, so values written before Initialize are lost and have to be
  // written again after it.
  Uninitialize();
  return QxvRunInitialize(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    // The rules object holds a reference to this object. A counted pointer back would form a cycle
    // in which neither count reaches zero, so both interfaces are kept weak and Uninitialize has
    // to clear them.
    m_pRulesOM = QxvQueryWeak<IQxvDSRulesOM>(pIUnkRulesOM, u"IQxvDSRulesOM", kQxSourceFile, 1);
    m_pRulesOMInit = QxvQueryWeak<IQxvDSRulesOMInit>(pIUnkRulesOM, u"IQxvDSRulesOMInit", kQxSourceFile, 1);

    // One dimension object supplies both the attribute interface and the tree interface. The local
    // reference ends with this block; the two members keep the object alive from then on.
    QxComPtr<IUnknown> custom1 = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetCustom1, kQxSourceFile);
    QxvQueryRequired(custom1.Get(), m_pCustom1, u"IQxvDSCustom", kQxSourceFile);
    QxvQueryRequired(custom1.Get(), m_pCustom1Tree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxComPtr<IUnknown> entities = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetEntities, kQxSourceFile);
    QxvQueryRequired(entities.Get(), m_pEntities, u"IQxvDSEntities", kQxSourceFile);
    QxvQueryRequired(entities.Get(), m_pEntitiesTree, u"IQxvDSTreeInfo", kQxSourceFile);

    QxvQueryRequired(pIUnkOrgByPeriod, m_pOrgByPeriod, u"IQxvDSOrgByPeriod", kQxSourceFile);
    QxvQueryRequired(pIUnkData, m_pData, u"IQxvDSData2", kQxSourceFile);
  });
}

void CQxvRulesOMNodes::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    m_lScenario = m_lYear = m_lPeriod = m_lEntity = m_lParent = -1;
    m_pStatutoryDescendantInfo.Reset();
    m_pCustom1.Reset();
    m_pCustom1Tree.Reset();
    m_pEntities.Reset();
    m_pEntitiesTree.Reset();
    m_pOrgByPeriod.Reset();
    m_pData.Reset();
    // Borrowed from the rules object; a held object must not reach it after the reset.
    m_pRulesOM = nullptr;
    m_pRulesOMInit = nullptr;
    m_pIUnkErrorHandler = nullptr;
  });
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMNodes::InitMembers(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent,
                                      IUnknown* pIUnkQxvStatutoryDescendantInfo) {
  QxCriticalSectionLock lock(m_cs);
  if (!m_bInitialized) return E_UNEXPECTED;
  HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    m_lScenario = lScenario;
    m_lYear = lYear;
    m_lPeriod = lPeriod;
    m_lEntity = lEntity;
    m_lParent = lParent;
    // Dropped before the query, so neither a null argument nor a failed query leaves the previous
    // node's statutory information in place to answer for the new one.
    m_pStatutoryDescendantInfo.Reset();
    if (pIUnkQxvStatutoryDescendantInfo)
      QxvQueryRequired(pIUnkQxvStatutoryDescendantInfo, m_pStatutoryDescendantInfo, u"IQxvStatutoryDescendantInfo",
                       kQxSourceFile);
  });
  // The five IDs were stored before the query could fail. All of them go back to -1 together, so a
  // later "@POV" does not find the new node without the information that belongs to it.
  if (FAILED(hr)) m_lScenario = m_lYear = m_lPeriod = m_lEntity = m_lParent = -1;
  return hr;
}

// ---- the node of a POV text -----------------------------------------------------

namespace {

// A failure of a step: the method's code (flags 1, 1), or with code S_OK the
// step's own HRESULT passed on (flags 0, 0).
[[noreturn]] void RaiseStep(HRESULT code, HRESULT stepHr, LONG line) {
  if (code != S_OK) throw CQMRException(code, line, 1, 1, kQxSourceFile, u"", u"");
  throw CQMRException(stepHr, line, 0, 0, kQxSourceFile, u"", u"");
}

}  // namespace

CQxvRulesOMNodes::Node CQxvRulesOMNodes::ResolveNode(const CWideString& strPOV, HRESULT code, bool requireNode) {
  // The object's own members are returned as InitMembers stored them, without a call to the rules
  // object and ahead of the requireNode test further down.
  if (strPOV.CompareNoCase(u"@POV") == 0) return {m_lScenario, m_lYear, m_lPeriod, m_lEntity, m_lParent};
  Node node{};
  LONG view = 0, value = 0, account = 0, icp = 0, custom[4] = {0, 0, 0, 0};
  CQxScopedBSTR pov(strPOV);
  // A null BSTR conventionally reads as an empty string, so a failed allocation is raised here
  // instead of being passed on as a POV text that names nothing.
  if (!pov.Get()) QX_RAISE(QXV_E_OUTOFMEMORY, u"");
  // VARIANT_TRUE has items missing from the text filled from the current data unit, so the zeros
  // above are mere start values. ResolveRelationPeriod passes VARIANT_FALSE and depends on its
  // presets instead. View, value, account, partner and customs are received only because the call
  // has outputs for them.
  HRESULT hr = m_pRulesOMInit->GetIDsFromPOVString2(pov.Get(), VARIANT_TRUE, &node.s, &node.y, &node.p, &view, &node.e,
                                                    &node.par, &value, &account, &icp, &custom[0], &custom[1],
                                                    &custom[2], &custom[3]);
  if (FAILED(hr)) RaiseStep(code, hr, __LINE__);
  // A caller that sets requireNode must pass a real failure code, because code is raised as it
  // stands. CountNodes, which may pass S_OK, passes false.
  if (requireNode && (node.e == kQxvNoMember || node.par == kQxvNoMember)) QX_RAISE(code, u"");
  return node;
}

CQxvRulesOMNodes::Node CQxvRulesOMNodes::ResolveRelationPeriod(BSTR bstrPOV, HRESULT code) {
  // Only the scenario, year and period count; what the text leaves out stays the node's.
  Node node{m_lScenario, m_lYear, m_lPeriod, kQxvNoMember, kQxvNoMember};
  // The outputs double as inputs here: with VARIANT_FALSE, an item the text does not name keeps
  // its preset. With the node at scenario 2, year 5, period 3, a text that names only period 7
  // gives 2, 5, 7. The callers read nothing but s, y and p from the result.
  LONG view = kQxvAllMembers, value = -1, account = -1, icp = -1, custom[4] = {-1, -1, -1, -1};
  HRESULT hr = m_pRulesOMInit->GetIDsFromPOVString2(bstrPOV, VARIANT_FALSE, &node.s, &node.y, &node.p, &view, &node.e,
                                                    &node.par, &value, &account, &icp, &custom[0], &custom[1],
                                                    &custom[2], &custom[3]);
  if (FAILED(hr)) QX_RAISE(code, u"");
  return node;
}

LONG CQxvRulesOMNodes::EntityOfLabel(BSTR bstrLabel, bool emptyIsNodeEntity, HRESULT code) {
  const CWideString label(bstrLabel);
  LONG id = m_lEntity;
  // The node's entity survives only for an empty label with emptyIsNodeEntity set; otherwise the
  // tree is asked, even for "". After a failed lookup id may still hold the node's entity, so it
  // is overwritten. Without that, an unknown label would quietly be tested as the node itself.
  if ((!label.IsEmpty() || !emptyIsNodeEntity) && FAILED(QxvTreeItemID(m_pEntitiesTree.Get(), label, &id)))
    id = kQxvNoMember;
  if (id == kQxvNoMember) QX_RAISE(code, u"");
  return id;
}

// ---- relations of the organisation by period ------------------------------------

HRESULT CQxvRulesOMNodes::RelationScript(const QxCatchLadder& ladder, QxvRelation which, BSTR bstrParentMember,
                                         BSTR bstrMember, BSTR bstrPOV, VARIANT_BOOL* pvarbResult) noexcept {
  const HRESULT code = which == QxvRelation::Child ? QXV_E_ISCHILD : QXV_E_ISDESCENDANT;
  return QxvRunScriptMethod(*this, ladder, pvarbResult, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    const Node at = ResolveRelationPeriod(bstrPOV, code);
    const LONG member = EntityOfLabel(bstrMember, true, code);
    const LONG parent = EntityOfLabel(bstrParentMember, false, code);
    // The script methods take the parent first, the organisation takes the member first. Both are
    // plain LONGs, so a swap would compile and answer the reverse question: with parent label A
    // and member label B, the call must pass B's ID, then A's.
    HRESULT hr = which == QxvRelation::Child
                     ? m_pOrgByPeriod->IsChild(at.s, at.y, at.p, member, parent, pvarbResult)
                     : m_pOrgByPeriod->IsDescendant(at.s, at.y, at.p, member, parent, pvarbResult);
    if (FAILED(hr)) QX_RAISE(code, u"");
  });
}

HRESULT CQxvRulesOMNodes::IsDescendant(BSTR bstrParentMember, BSTR bstrMember, BSTR bstrPOV,
                                       VARIANT_BOOL* pvarbIsDescendant) {
  return RelationScript(QX_CATCH_LADDER(), QxvRelation::Descendant, bstrParentMember, bstrMember, bstrPOV,
                        pvarbIsDescendant);
}

HRESULT CQxvRulesOMNodes::IsChild(BSTR bstrParentMember, BSTR bstrMember, BSTR bstrPOV, VARIANT_BOOL* pvarbIsChild) {
  return RelationScript(QX_CATCH_LADDER(), QxvRelation::Child, bstrParentMember, bstrMember, bstrPOV, pvarbIsChild);
}

HRESULT CQxvRulesOMNodes::IsBase(BSTR bstrParentMember, BSTR bstrMember, BSTR bstrPOV, VARIANT_BOOL* pvarbIsBase) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pvarbIsBase, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    const Node at = ResolveRelationPeriod(bstrPOV, QXV_E_ISBASE);
    const LONG member = EntityOfLabel(bstrMember, true, QXV_E_ISBASE);
    // Being a base entity depends on the period: the same entity can have children in one period
    // and none in another, so the organisation is asked for the resolved scenario, year and
    // period, not the entity tree.
    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    if (FAILED(m_pOrgByPeriod->HasChildren(at.s, at.y, at.p, member, &hasChildren))) QX_RAISE(QXV_E_ISBASE, u"");
    if (hasChildren != VARIANT_FALSE) return;  // a parent in that period: FALSE
    *pvarbIsBase = VARIANT_TRUE;
    // Without a parent label the question is only whether the member is a base entity, and the
    // TRUE just set is the answer. This return also keeps "" away from EntityOfLabel, which would
    // look it up as a label.
    if (CWideString(bstrParentMember).IsEmpty()) return;
    // A parent label that is no entity fails: -1 would ask about any parent.
    const LONG parent = EntityOfLabel(bstrParentMember, false, QXV_E_ISBASE);
    // Overwrites the provisional TRUE, so a base entity that does not lie below the given parent
    // ends as FALSE.
    if (FAILED(m_pOrgByPeriod->IsDescendant(at.s, at.y, at.p, member, parent, pvarbIsBase)))
      QX_RAISE(QXV_E_ISBASE, u"");
  });
}

// ---- counts of the organisation by period ---------------------------------------

HRESULT CQxvRulesOMNodes::CountNodes(const QxCatchLadder& ladder, QxvCount which, const CWideString& strPOV,
                                     LONG* plCount, LONG lFlag) {
  // Takes no lock of its own. The count is zeroed before the state is tested, so a caller that
  // gets E_UNEXPECTED also reads 0.
  if (!plCount) return E_POINTER;
  *plCount = 0;
  if (!m_bInitialized) return E_UNEXPECTED;
  HRESULT result = QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    // The children count raises its own code; the other two pass the failing call's on.
    const HRESULT code = which == QxvCount::Children ? QXV_E_NUMCHILD : S_OK;
    // With requireNode false, an entity of -1 is not rejected here but handed to the organisation,
    // whose HRESULT then decides the outcome.
    const Node node = ResolveNode(strPOV, code, false);
    HRESULT hr = S_OK;
    switch (which) {
      case QxvCount::Children:
        hr = m_pOrgByPeriod->GetNumChildren(node.s, node.y, node.p, node.e, plCount);
        break;
      case QxvCount::Base:
        hr = m_pOrgByPeriod->GetNumBase(node.s, node.y, node.p, node.e, lFlag, plCount);
        break;
      case QxvCount::Descendants:
        hr = m_pOrgByPeriod->GetNumDescendants(node.s, node.y, node.p, node.e, plCount);
        break;
    }
    if (FAILED(hr)) RaiseStep(code, hr, __LINE__);
  });
  // The organisation writes straight into the caller's variable, so a call that failed after
  // writing could leave a partial number there.
  if (FAILED(result)) *plCount = 0;
  return result;
}

HRESULT CQxvRulesOMNodes::GetNumChildren(const CWideString& strPOV, LONG* plCount) {
  // The trailing 0 is a filler: CountNodes uses lFlag in the Base branch alone.
  return CountNodes(QX_CATCH_LADDER(), QxvCount::Children, strPOV, plCount, 0);
}

HRESULT CQxvRulesOMNodes::GetNumBase(const CWideString& strPOV, LONG* plCount, LONG lFlag) {
  return CountNodes(QX_CATCH_LADDER(), QxvCount::Base, strPOV, plCount, lFlag);
}

HRESULT CQxvRulesOMNodes::GetNumDescendants(const CWideString& strPOV, LONG* plCount, LONG) {
  return CountNodes(QX_CATCH_LADDER(), QxvCount::Descendants, strPOV, plCount, 0);
}

HRESULT CQxvRulesOMNodes::NumChild(BSTR bstrPOV, LONG* plNumChildren) {
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Children, bstrPOV, plNumChildren);
}

HRESULT CQxvRulesOMNodes::NumBase(BSTR bstrPOV, LONG* plNumBase) {
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Base, bstrPOV, plNumBase);
}

HRESULT CQxvRulesOMNodes::NumDescendant(BSTR bstrPOV, LONG* plNumDescendants) {
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Descendants, bstrPOV, plNumDescendants);
}

// ---- List of the organisation by period -------------------------------------------

// The organisation of bstrPOV's scenario, year and period, below the top of
// bstrPOVOrTopMember. Only the common keywords: the node has no member lists.
HRESULT CQxvRulesOMNodes::List(BSTR bstrPOVOrTopMember, BSTR bstrList, BSTR bstrPOV, VARIANT* pvaravarbstrMembers) {
  return QxvRunList(*this, QX_CATCH_LADDER(), pvaravarbstrMembers, [&](QxvListWork& work, HRESULT&) {
    const CWideString topText(bstrPOVOrTopMember), name(bstrList), povText(bstrPOV);
    // The organisation's scenario, year and period (outputs 0 to 2), the top's entity (output 4).
    LONG ids[13];
    // The 13 slots follow the output order of GetIDsFromPOVString2: scenario, year, period, view,
    // entity, parent, value, account, partner and four customs. Presetting them to kQxvNoMember
    // makes an item that no text supplied recognisable later.
    for (LONG& id : ids) id = kQxvNoMember;
    if (QxvIsPOVKeyword(povText, kQxSourceFile)) {
      ids[0] = m_lScenario, ids[1] = m_lYear, ids[2] = m_lPeriod;
    } else {
      QxvListPOVIDs(m_pRulesOMInit, povText, VARIANT_TRUE, ids, kQxSourceFile);
    }
    LONG top = kQxvNoMember;
    if (QxvIsPOVKeyword(topText, kQxSourceFile)) {
      const LONG current[3] = {m_lScenario, m_lYear, m_lPeriod};
      // Only gaps are filled; what bstrPOV named wins. With ids at 1, -1, 4 and the node at 0, 6,
      // 2, the organisation used is 1, 6, 4.
      for (int i = 0; i < 3; ++i)
        if (ids[i] == kQxvNoMember) ids[i] = current[i];
      top = m_lEntity;
    } else if (topText.Find(u'#') != CWideString::npos) {
      // What the top's POV names replaces the organisation's period; the rest stays.
      ids[4] = kQxvNoMember;
      // Slot 4 was cleared first because bstrPOV may have named an entity, which must not become
      // the top. With 1, 6, 4 from bstrPOV and a top text naming period 9 and entity 20, the list
      // is taken from 1, 6, 9 below 20.
      QxvListPOVIDs(m_pRulesOMInit, topText, FALSE, ids, kQxSourceFile);
      top = ids[4];
    } else if (!topText.IsEmpty()) {
      // A label the tree does not have is no top, without a report.
      QxvListCheck(QxvTreeItemID(m_pEntitiesTree.Get(), topText, &top), kQxSourceFile);
    }
    // Every negative ID becomes the one value for "no top", so the branches below have a single
    // case to tell apart.
    if (top < 0) top = kQxvNoMember;

    // Read only now, because the top's text may have replaced or completed the three IDs.
    const LONG s = ids[0], y = ids[1], p = ids[2];
    // When the validation mode rules out asking, the organisation is not called and no labels are
    // added, but the keyword is still checked: an unknown list name fails in either case, a known
    // one gives an empty list.
    const bool ask = QxvListAsksSources(m_lValidationMode);
    IQxvDSOrgByPeriod* org = m_pOrgByPeriod.Get();
    HRESULT hr = S_OK;
    switch (QxvChooseListSource(name, kQxvCommonListKeywords)) {
      case QxvListSource::All:
        // The top plays no part here, though a POV given as the top may still have changed the
        // scenario, year or period.
        if (ask) hr = org->GetMembers(s, y, p, &work.ids);
        break;
      case QxvListSource::Base:
        if (ask) hr = org->GetBaseMembers(s, y, p, top, -1, &work.ids);
        break;
      case QxvListSource::Children:
        if (ask) hr = org->GetChildren(s, y, p, top, &work.ids);
        break;
      case QxvListSource::Descendants:
        if (ask) hr = org->GetDescendants(s, y, p, top, -1, &work.ids);
        break;
      case QxvListSource::Parents:
        // Parents and Ancestors need a real entity to start from; without one they leave the list
        // empty and succeed. Base, Children and Descendants pass a missing top on to the
        // organisation.
        if (ask && top >= 0) hr = org->GetParents(s, y, p, top, &work.ids);
        break;
      case QxvListSource::Ancestors:
        if (ask && top >= 0) hr = org->GetAncestors(s, y, p, top, -1, &work.ids);
        break;
      default:
        QX_RAISE(QXV_E_UNKNOWN_MEMBERLIST, name.c_str());
    }
    // One check serves all the branches; hr is still S_OK where no call was made.
    QxvListCheck(hr, kQxSourceFile);
    if (ask) QxvAddTreeLabels(m_pEntitiesTree.Get(), work.ids, QxvSystemFilter::None, work, kQxSourceFile);
    // Handed over as the last step, so a failed source call or label lookup above does not put a
    // partial list into the caller's variant.
    QxvPutListLabels(work, pvaravarbstrMembers, kQxSourceFile);
  });
}
