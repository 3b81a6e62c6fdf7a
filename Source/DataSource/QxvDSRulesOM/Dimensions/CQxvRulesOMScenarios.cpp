// CQxvRulesOMScenarios.cpp - QX.Scenario: construction, Initialize, the label
// lookups and the script methods.
#include "Dimensions/CQxvRulesOMScenarios.h"

#include "Dimensions/QxvRulesOMList.h"

// Answers script questions about the current scenario or a labelled one: its attributes, default
// view and frequency, security class and member lists. Initialize must succeed first; it gathers
// the scenario interfaces and those of the views, periods and security, because many answers take
// two steps, from scenario to an ID and from that ID to a label or count. Script methods run
// inside a shared runner that receives the output's initial value, and most resolve their label
// through QxvMemberOfLabel. An early return for scenario -1 therefore leaves that initial value as
// the answer.
QX_SOURCE_FILE("CQxvRulesOMScenarios.cpp");

CQxvRulesOMScenarios::CQxvRulesOMScenarios() = default;

CQxvRulesOMScenarios::~CQxvRulesOMScenarios() {
  // Uninitialize takes no lock itself, so the destructor takes m_cs around it.
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMScenarios::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  return IsEqualIID(riid, IID_IQxvRulesOMScenarios) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMScenarios::Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM,
                                         IUnknown* pIUnkMemberList, IUnknown* pIUnkSecurity) {
  // The member list is the one pointer not tested: Initialize accepts null for it and stores it as
  // it is.
  if (!pMetadata || !pIUnkRulesOM || !pIUnkSecurity) return E_POINTER;
  // Drops what an earlier call acquired, and also the validation mode and the error handler, so
  // those must be written after Initialize. The current scenario ID is not touched.
  Uninitialize();
  return QxvRunInitialize(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    m_pMetadata = QxComPtr<IQxvDSMetadata>::Share(pMetadata);
    // Both interfaces are kept without a reference. The rules object holds a reference to this
    // object, so a counted pointer back would form a cycle in which neither is ever released.
    m_pRulesOM = QxvQueryWeak<IQxvDSRulesOM>(pIUnkRulesOM, u"IQxvDSRulesOM", kQxSourceFile, 0);
    m_pRulesOMInit = QxvQueryWeak<IQxvDSRulesOMInit>(pIUnkRulesOM, u"IQxvDSRulesOMInit", kQxSourceFile, 0);

    QxComPtr<IUnknown> scenarios = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetScenarios, kQxSourceFile);
    QxvQueryRequired(scenarios.Get(), m_pScenariosTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxvQueryRequired(scenarios.Get(), m_pScenarios, u"IQxvDSScenarios", kQxSourceFile);
    m_pIUnkMemberList = pIUnkMemberList;

    QxComPtr<IUnknown> views = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetViews, kQxSourceFile);
    // DefaultView gets only a view ID from the scenario and needs this tree to turn it into a
    // label.
    QxvQueryRequired(views.Get(), m_pViewsTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxComPtr<IUnknown> periods = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetPeriods, kQxSourceFile);
    // Used by NumPeriods, which counts the periods in a scenario's default frequency.
    QxvQueryRequired(periods.Get(), m_pPeriods, u"IQxvDSPeriods", kQxSourceFile);
    QxvQueryRequired(pIUnkSecurity, m_pSecurity, u"IQxxDSSecurity", kQxSourceFile);
  });
}

void CQxvRulesOMScenarios::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    // The current scenario stays: the next InitMembers sets it.
    m_pScenariosTree.Reset();
    m_pMetadata.Reset();
    m_pScenarios.Reset();
    m_pPeriods.Reset();
    m_pViewsTree.Reset();
    m_pSecurity.Reset();
    // Borrowed from the rules object and the host; a held object must not reach them after the reset.
    m_pRulesOM = nullptr;
    m_pRulesOMInit = nullptr;
    // Not owned, so it is only set to null; calling Release here would drop a reference this
    // object never took.
    m_pIUnkMemberList = nullptr;
    m_pIUnkErrorHandler = nullptr;
  });
}

HRESULT CQxvRulesOMScenarios::GetMemberID(std::u16string_view label, LONG* plID) {
  return QxvLookupMemberID(QX_CATCH_LADDER(), QxvLabelKind::Standard, QXV_E_BAD_SCENARIO, m_bInitialized,
                           m_lValidationMode, m_pScenariosTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMScenarios::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  return QxvLookupMemberLabel(QX_CATCH_LADDER(), m_bInitialized, m_pScenariosTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMScenarios::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  return QxvIDFromMember(*this, QX_CATCH_LADDER(), bstrMember, plItemID);
}

HRESULT CQxvRulesOMScenarios::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvMemberFromID(*this, QX_CATCH_LADDER(), lItemID, pbstrMember);
}

HRESULT CQxvRulesOMScenarios::ID(LONG* plItemID) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), plItemID, LONG{-1},
                            [&](HRESULT&) { *plItemID = m_lCurrentMemberID; });
}

HRESULT CQxvRulesOMScenarios::Member(BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrMember, BSTR{}, [&](HRESULT&) {
    // -1 means no current scenario; the script then gets an empty text and the tree is not asked.
    if (m_lCurrentMemberID == -1) {
      *pbstrMember = QxvNewEmptyText(kQxSourceFile);
    } else if (FAILED(m_pScenariosTree->GetItemLabel(m_lCurrentMemberID, pbstrMember))) {
      QX_RAISE(QXV_E_MEMBER, u"");
    }
  });
}

HRESULT CQxvRulesOMScenarios::UD1(BSTR bstrLabel, BSTR* pbstrCode1) {
  // UD1, UD2 and UD3 differ only in the number passed on, 1 to 3, which selects the user-defined
  // text that GetUserDefined reads.
  return QxvUserDefinedText(*this, QX_CATCH_LADDER(), m_pScenarios.Get(), &IQxvDSScenarios::GetUserDefined, bstrLabel,
                            1, pbstrCode1);
}
HRESULT CQxvRulesOMScenarios::UD2(BSTR bstrLabel, BSTR* pbstrCode2) {
  return QxvUserDefinedText(*this, QX_CATCH_LADDER(), m_pScenarios.Get(), &IQxvDSScenarios::GetUserDefined, bstrLabel,
                            2, pbstrCode2);
}
HRESULT CQxvRulesOMScenarios::UD3(BSTR bstrLabel, BSTR* pbstrCode3) {
  return QxvUserDefinedText(*this, QX_CATCH_LADDER(), m_pScenarios.Get(), &IQxvDSScenarios::GetUserDefined, bstrLabel,
                            3, pbstrCode3);
}

HRESULT CQxvRulesOMScenarios::ConsolidateYTD(BSTR bstrMember, VARIANT_BOOL* pvarbConsolidateYTD) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pvarbConsolidateYTD, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    const LONG scenario = QxvMemberOfLabel(*this, bstrMember, QXV_E_SCENARIO_FLAG, kQxSourceFile);
    // No current scenario is not an error here: the output keeps the FALSE given to the runner.
    if (scenario == -1) return;
    if (FAILED(m_pScenarios->GetConsolidateYTD(scenario, pvarbConsolidateYTD))) QX_RAISE(QXV_E_SCENARIO_FLAG, u"");
  });
}

HRESULT CQxvRulesOMScenarios::DefaultView(BSTR bstrMember, BSTR* pbstrDefaultView) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrDefaultView, BSTR{}, [&](HRESULT&) {
    const LONG scenario = QxvMemberOfLabel(*this, bstrMember, QXV_E_DEFAULTVIEW, kQxSourceFile);
    if (scenario == -1) return;
    LONG view = -1;
    // The scenario yields a view ID and the view tree its label. The || stops at the first
    // failure, so a view that was not obtained is never looked up.
    if (FAILED(m_pScenarios->GetDefaultView(scenario, &view)) ||
        FAILED(m_pViewsTree->GetItemLabel(view, pbstrDefaultView)))
      QX_RAISE(QXV_E_DEFAULTVIEW, u"");
  });
}

// "[Children]" is no keyword here: it names a member list like any other name.
HRESULT CQxvRulesOMScenarios::List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) {
  // Clears the Children bit from the common keyword set and adds ProcessManagement. A name whose
  // keyword is not in this set is not recognised below and ends up at the member list service.
  constexpr QxvListKeywords kScenarioKeywords =
      (kQxvCommonListKeywords & ~QxvKeyword(QxvListSource::Children)) | QxvKeyword(QxvListSource::ProcessManagement);
  return QxvRunList(*this, QX_CATCH_LADDER(), pvaravarbstrMembers, [&](QxvListWork& work, HRESULT&) {
    const CWideString name(bstrList);
    // An empty first argument has to be resolved against something, so the current scenario goes
    // in with it; the resulting top member limits the tree sources below.
    const QxvListTop top =
        QxvResolveListTop(*this, CWideString(bstrPOVOrTopMember), m_lCurrentMemberID, 0, false, kQxSourceFile);
    // In validation the sources may be left unasked. The top member and the list name are still
    // worked out, so mistakes in the arguments can show without fetching members.
    const bool ask = QxvListAsksSources(m_lValidationMode);
    const QxvListSource source = QxvChooseListSource(name, kScenarioKeywords);
    // Handled before the tree sources because these IDs come from the scenario attributes, not
    // from the hierarchy. The top member plays no part in this list.
    if (source == QxvListSource::ProcessManagement) {
      if (ask) QxvListCheck(m_pScenarios->GetProcessManagementScenarios(&work.ids), kQxSourceFile);
    } else if (!QxvTreeListSource(m_pScenariosTree.Get(), source, top.top, ask, work, kQxSourceFile)) {
      // Reached when the tree helper does not take the source, that is, for a name that must
      // belong to a member list. An empty QxvListTop is passed, so the top member resolved above
      // does not reach the service.
      QxvListFromService(m_pIUnkMemberList, kQxvScenarioDimension, name, ask, QxvListTop{}, work, kQxSourceFile);
    }
    // The sources fill work.ids; this step turns the IDs into labels, so it has to follow
    // whichever source ran.
    if (ask) QxvAddTreeLabels(m_pScenariosTree.Get(), work.ids, QxvSystemFilter::None, work, kQxSourceFile);
    // Runs whether or not a source was asked, so the output is written from the work object in
    // both cases.
    QxvPutListLabels(work, pvaravarbstrMembers, kQxSourceFile);
  });
}

// No code of its own: each failing call's HRESULT is reported and returned as it stands.
HRESULT CQxvRulesOMScenarios::DefaultFreq(BSTR bstrMember, BSTR* pbstrDefaultFreq) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrDefaultFreq, BSTR{}, [&](HRESULT&) {
    LONG scenario = m_lCurrentMemberID;
    const CWideString label(bstrMember);
    if (!label.IsEmpty()) {
      // Calls GetMemberID directly instead of QxvMemberOfLabel, since that helper takes a code of
      // the method's own and this method has none to give. GetMemberID takes no lock, so calling
      // it from inside the runner is no problem.
      if (HRESULT hr = GetMemberID(label, &scenario); FAILED(hr)) QX_PASS_ON(hr);
    }
    // Leaves the null BSTR given to the runner, not an empty text as Member does.
    if (scenario == -1) return;
    LONG frequency = -1;
    if (HRESULT hr = m_pScenarios->GetDefaultFreq(scenario, &frequency); FAILED(hr)) QX_PASS_ON(hr);
    // Frequency labels come from the metadata object itself, not from a tree, which is why
    // Initialize keeps a reference to it.
    if (HRESULT hr = m_pMetadata->GetFrequencyLabel(frequency, pbstrDefaultFreq); FAILED(hr)) QX_PASS_ON(hr);
  });
}

// A failing call is reported as unexpected and its own HRESULT returned.
HRESULT CQxvRulesOMScenarios::SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrSecurityClass, BSTR{}, [&](HRESULT& result) {
    // Stores the code in the runner's result before throwing, so the method returns the failing
    // call's own HRESULT. The throw also skips the remaining steps, so callers of check need no
    // test of their own.
    auto check = [&](HRESULT hr) {
      if (FAILED(hr)) {
        result = hr;
        throw LONG(hr);
      }
    };
    LONG scenario = m_lCurrentMemberID;
    const CWideString label(bstrLabel);
    if (!label.IsEmpty()) check(GetMemberID(label, &scenario));
    LONG securityClass = -1;
    if (scenario != -1) check(m_pScenarios->GetSecurityClass(scenario, &securityClass));
    // Two cases give an empty text: no current scenario, and a scenario without a security class.
    // Both must be caught before the label call below, which needs a real class ID.
    if (scenario == -1 || securityClass == -1) {
      *pbstrSecurityClass = QxvNewEmptyText(kQxSourceFile);
      return;
    }
    check(m_pSecurity->GetSecurityClassLabel(securityClass, pbstrSecurityClass));
  });
}

HRESULT CQxvRulesOMScenarios::NumPeriods(BSTR bstrLabel, LONG* plNumPeriods) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), plNumPeriods, LONG{0}, [&](HRESULT&) {
    const LONG scenario = QxvMemberOfLabel(*this, bstrLabel, QXV_E_NUMPERIODS, kQxSourceFile);
    LONG frequency = -1;
    // Unlike the flag methods, -1 is an error here, because 0 periods would look like a real
    // count. The || chain tests it first, so the metadata is never asked about scenario -1; then
    // the default frequency selects the count. A scenario whose default frequency has 12 periods
    // answers 12.
    if (scenario == -1 || FAILED(m_pScenarios->GetDefaultFreq(scenario, &frequency)) ||
        FAILED(m_pPeriods->GetNumPeriodsInFreq(frequency, plNumPeriods)))
      QX_RAISE(QXV_E_NUMPERIODS, u"");
  });
}

HRESULT CQxvRulesOMScenarios::SupportsProcessManagement(BSTR bstrLabel, VARIANT_BOOL* pvarbSupportsProcessManagement) {
  return QxvRunScriptMethod(
      *this, QX_CATCH_LADDER(), pvarbSupportsProcessManagement, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
        const LONG scenario = QxvMemberOfLabel(*this, bstrLabel, QXV_E_SCENARIO_FLAG, kQxSourceFile);
        // As in ConsolidateYTD, no current scenario answers FALSE and succeeds; only a failing
        // lookup or metadata call raises QXV_E_SCENARIO_FLAG.
        if (scenario == -1) return;
        if (FAILED(m_pScenarios->GetSupportsProcessManagement(scenario, pvarbSupportsProcessManagement)))
          QX_RAISE(QXV_E_SCENARIO_FLAG, u"");
      });
}
