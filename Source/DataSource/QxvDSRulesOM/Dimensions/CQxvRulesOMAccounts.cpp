// CQxvRulesOMAccounts.cpp - QX.Account: construction, Initialize, the label
// lookups and counts, and the script methods.
#include "Dimensions/CQxvRulesOMAccounts.h"

#include "Dimensions/QxvRulesOMList.h"

// Answers script questions about accounts. Initialize collects the account tree, the accounts
// component, the Custom1 to Custom4 trees and the ICP tree, and Uninitialize lets go of them
// again. A script method typically turns its label into a member ID, asks a component or tree
// about that ID and writes the answer to its out-pointer. The bodies run inside shared Qxv helpers
// that take the catch ladder, so a step that fails raises a code or passes one on instead of
// returning it. Counts, relation tests and user-defined texts are left wholly to those helpers,
// with this object's state as arguments.
QX_SOURCE_FILE("CQxvRulesOMAccounts.cpp");

CQxvRulesOMAccounts::CQxvRulesOMAccounts() = default;

CQxvRulesOMAccounts::~CQxvRulesOMAccounts() {
  // Uninitialize takes no lock in its own body, so it is taken here. The guard is a local and is
  // released at the end of the body, before the members are destroyed.
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMAccounts::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  // S_FALSE is a success code too, so a caller must compare with S_OK; SUCCEEDED would accept any
  // interface.
  return IsEqualIID(riid, IID_IQxvRulesOMAccounts) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMAccounts::Initialize(IQxvDSMetadata* pMetadata, IUnknown* pIUnkRulesOM,
                                        IUnknown* pIUnkMemberList, IUnknown* pIUnkSecurity) {
  // Checked before the reset, so a refused call leaves the object as it was. The member list
  // pointer is not among the required ones: a null is accepted and stored.
  if (!pMetadata || !pIUnkRulesOM || !pIUnkSecurity) return E_POINTER;
  // Drops whatever an earlier Initialize left. The reset also clears the validation mode, the
  // current member and the error handler, so values set before this call do not survive it.
  Uninitialize();
  return QxvRunInitialize(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    m_pRulesOM = QxvQueryWeak<IQxvDSRulesOM>(pIUnkRulesOM, u"IQxvDSRulesOM", kQxSourceFile, 0);
    m_pRulesOMInit = QxvQueryWeak<IQxvDSRulesOMInit>(pIUnkRulesOM, u"IQxvDSRulesOMInit", kQxSourceFile, 0);

    // One accounts object is asked for two interfaces: the tree serves labels and hierarchy, the
    // other the account attributes such as type, plug account and flags.
    QxComPtr<IUnknown> accounts = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetAccounts, kQxSourceFile);
    QxvQueryRequired(accounts.Get(), m_pAccountsTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxvQueryRequired(accounts.Get(), m_pAccounts, u"IQxvDSAccounts", kQxSourceFile);

    // The order matters: entry 0 is Custom1 and entry 3 is Custom4, and CustomTop finds its tree
    // by that position. With two entries swapped, C1Top would look up its ID in the wrong
    // dimension.
    const QxvMetadataGetter customs[4] = {&IQxvDSMetadata::GetCustom1, &IQxvDSMetadata::GetCustom2,
                                          &IQxvDSMetadata::GetCustom3, &IQxvDSMetadata::GetCustom4};
    for (int i = 0; i < 4; ++i) {
      QxComPtr<IUnknown> custom = QxvGetDimensionObject(pMetadata, customs[i], kQxSourceFile);
      QxvQueryRequired(custom.Get(), m_pCustomTree[i], u"IQxvDSTreeInfo", kQxSourceFile);
    }
    // ICPTopMember needs this tree, since the accounts component gives it only the ID of the top
    // member.
    QxComPtr<IUnknown> icps = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetICPs, kQxSourceFile);
    QxvQueryRequired(icps.Get(), m_pICPsTree, u"IQxvDSTreeInfo", kQxSourceFile);

    QxvQueryRequired(pIUnkSecurity, m_pSecurity, u"IQxxDSSecurity", kQxSourceFile);
    // Assigned last, after the steps that can fail, and kept without a reference. List hands it on
    // when a list comes from neither the system accounts nor the tree.
    m_pIUnkMemberList = pIUnkMemberList;
  });
}

// Runs both before an initialisation and at destruction, so it has to work on an object that was
// never initialised. Resetting an empty pointer does nothing, which also makes a second call
// harmless.
void CQxvRulesOMAccounts::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    m_lCurrentMemberID = -1;
    m_pAccountsTree.Reset();
    m_pAccounts.Reset();
    for (QxComPtr<IQxvDSTreeInfo>& tree : m_pCustomTree) tree.Reset();
    m_pICPsTree.Reset();
    m_pSecurity.Reset();
    // Borrowed from the rules object and the host; a held object must not reach them after the reset.
    m_pRulesOM = nullptr;
    m_pRulesOMInit = nullptr;
    m_pIUnkMemberList = nullptr;
    m_pIUnkErrorHandler = nullptr;
  });
}

HRESULT CQxvRulesOMAccounts::GetMemberID(std::u16string_view label, LONG* plID) {
  // The flag, mode and tree are handed over as they stand at the time of the call.
  // QXV_E_BAD_ACCOUNT is what makes the shared lookup answer for this dimension.
  return QxvLookupMemberID(QX_CATCH_LADDER(), QxvLabelKind::Standard, QXV_E_BAD_ACCOUNT, m_bInitialized,
                           m_lValidationMode, m_pAccountsTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMAccounts::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  // The reverse of GetMemberID, without a validation mode or a dimension code. PlugAcct uses it
  // too, to turn the plug account's ID into text.
  return QxvLookupMemberLabel(QX_CATCH_LADDER(), m_bInitialized, m_pAccountsTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

HRESULT CQxvRulesOMAccounts::GetNumChildren(const CWideString& label, LONG* plCount) {
  // The braces fill the helper's context by position, so the five values must keep this order. The
  // closing 0 stands where the base and descendant counts pass their caller's flag.
  return QxvCountMembers(QX_CATCH_LADDER(), QxvCount::Children,
                         {m_bInitialized, m_pAccountsTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_ACCOUNT},
                         label, plCount, 0);
}

HRESULT CQxvRulesOMAccounts::GetNumBase(const CWideString& label, LONG* plCount, LONG lFlag) {
  // The flag goes through unread; what it selects is decided in the shared count, for base members
  // here and for descendants below.
  return QxvCountMembers(QX_CATCH_LADDER(), QxvCount::Base,
                         {m_bInitialized, m_pAccountsTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_ACCOUNT},
                         label, plCount, lFlag);
}

HRESULT CQxvRulesOMAccounts::GetNumDescendants(const CWideString& label, LONG* plCount, LONG lFlag) {
  return QxvCountMembers(QX_CATCH_LADDER(), QxvCount::Descendants,
                         {m_bInitialized, m_pAccountsTree.Get(), m_pIUnkErrorHandler, m_lCurrentMemberID,
                          QXV_E_BAD_ACCOUNT},
                         label, plCount, lFlag);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMAccounts::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  return QxvIDFromMember(*this, QX_CATCH_LADDER(), bstrMember, plItemID);
}

HRESULT CQxvRulesOMAccounts::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvMemberFromID(*this, QX_CATCH_LADDER(), lItemID, pbstrMember);
}

// ---- the methods several dimension objects share ----

HRESULT CQxvRulesOMAccounts::NumDep(BSTR bstrMember, LONG* plNumChildren) {
  // Counts direct children, by the same call as NumChild, so both give the same number for the
  // same label. NumDescendant is the one that goes below the first level.
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Children, bstrMember, plNumChildren);
}
HRESULT CQxvRulesOMAccounts::NumBase(BSTR bstrMember, LONG* plNumBase) {
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Base, bstrMember, plNumBase);
}
HRESULT CQxvRulesOMAccounts::NumChild(BSTR bstrMember, LONG* plNumChildren) {
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Children, bstrMember, plNumChildren);
}
HRESULT CQxvRulesOMAccounts::NumDescendant(BSTR bstrMember, LONG* plNumDescendants) {
  return QxvCountScript(*this, QX_CATCH_LADDER(), QxvCount::Descendants, bstrMember, plNumDescendants);
}

HRESULT CQxvRulesOMAccounts::UD1(BSTR bstrLabel, BSTR* pbstrCode1) {
  // The number picks the text and counts from 1, unlike the custom trees, which are indexed from
  // 0. UD2 and UD3 differ from this method in that number alone.
  return QxvUserDefinedText(*this, QX_CATCH_LADDER(), m_pAccounts.Get(), &IQxvDSAccounts::GetUserDefined, bstrLabel,
                            1, pbstrCode1);
}
HRESULT CQxvRulesOMAccounts::UD2(BSTR bstrLabel, BSTR* pbstrCode2) {
  return QxvUserDefinedText(*this, QX_CATCH_LADDER(), m_pAccounts.Get(), &IQxvDSAccounts::GetUserDefined, bstrLabel,
                            2, pbstrCode2);
}
HRESULT CQxvRulesOMAccounts::UD3(BSTR bstrLabel, BSTR* pbstrCode3) {
  return QxvUserDefinedText(*this, QX_CATCH_LADDER(), m_pAccounts.Get(), &IQxvDSAccounts::GetUserDefined, bstrLabel,
                            3, pbstrCode3);
}

HRESULT CQxvRulesOMAccounts::IsDescendant(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsDescendant) {
  // The parent comes first and the member second, here and in the two tests below; swapped, the
  // call would ask the opposite question.
  return QxvRelationTest(*this, QX_CATCH_LADDER(), m_pAccountsTree.Get(), QxvRelation::Descendant, bstrParentMember,
                         bstrMember, pvarbIsDescendant);
}
HRESULT CQxvRulesOMAccounts::IsChild(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsChild) {
  return QxvRelationTest(*this, QX_CATCH_LADDER(), m_pAccountsTree.Get(), QxvRelation::Child, bstrParentMember,
                         bstrMember, pvarbIsChild);
}
HRESULT CQxvRulesOMAccounts::IsBase(BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbIsBase) {
  return QxvBaseTest(*this, QX_CATCH_LADDER(), m_pAccountsTree.Get(), bstrParentMember, bstrMember, pvarbIsBase);
}

HRESULT CQxvRulesOMAccounts::SecurityClass(BSTR bstrLabel, BSTR* pbstrSecurityClass) {
  // The text comes from the account's own attribute through the accounts component; m_pSecurity
  // takes no part in this call.
  return QxvSecurityClassText(*this, QX_CATCH_LADDER(), m_pAccounts.Get(), &IQxvDSAccounts::GetSecurityClass,
                              bstrLabel, pbstrSecurityClass);
}

HRESULT CQxvRulesOMAccounts::SubmissionGroup(BSTR bstrMember, LONG* plSubmissionGroup) {
  return QxvSubmissionGroup(*this, QX_CATCH_LADDER(), m_pAccounts.Get(), &IQxvDSAccounts::GetSubmissionGroup,
                            bstrMember, plSubmissionGroup);
}

// ---- the account's own attributes ----

HRESULT CQxvRulesOMAccounts::AccountType(BSTR bstrMember, BSTR* pbstrAccountType) {
  // Three steps: label to ID in the tree, ID to numeric type in the accounts component, number to
  // type label back in the tree. A failure in the first raises QXV_E_BAD_ACCOUNT, in the other two
  // QXV_E_ACCOUNTTYPE.
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrAccountType, BSTR{}, [&](HRESULT&) {
    // The tree alone: an empty label is no current account here, and no label is special.
    const CWideString label(bstrMember);
    LONG account = kQxvNoMember;
    // A lookup can also succeed without finding a member, so the ID is tested as well as the
    // result.
    if (FAILED(QxvTreeItemID(m_pAccountsTree.Get(), label, &account)) || account == kQxvNoMember)
      QX_RAISE(QXV_E_BAD_ACCOUNT, label.c_str());
    SHORT type = -1;
    if (FAILED(m_pAccounts->GetAccountType(account, &type))) QX_RAISE(QXV_E_ACCOUNTTYPE, label.c_str());
    VARIANT code;
    VariantInit(&code);
    code.vt = VT_I4;
    // A type of -1 thus stays -1 in the LONG and does not turn into 65535.
    code.lVal = type;  // widened with its sign
    LONG reserved = -1;
    // The result is kept rather than tested at once, so that the variant is cleared before a raise
    // leaves the body.
    const HRESULT hr = m_pAccountsTree->GetEnumValueLabel(0, code, pbstrAccountType, &reserved);
    VariantClear(&code);
    if (FAILED(hr)) QX_RAISE(QXV_E_ACCOUNTTYPE, label.c_str());
  });
}

// A label the dimension does not have is no failure here: -1, without a report.
// The accounts component writes the result; a failure of it leaves what it wrote.
HRESULT CQxvRulesOMAccounts::AccountTypeID(BSTR bstrMember, SHORT* psAccountTypeID) {
  return QxvRunScriptMethod(
      *this, QX_CATCH_LADDER(), psAccountTypeID, SHORT{-1},
      [&](HRESULT&) {
        LONG account = kQxvNoMember;
        if (FAILED(QxvTreeItemID(m_pAccountsTree.Get(), CWideString(bstrMember), &account))) {
          // The method goes on to succeed, so error information left by the failed lookup must not
          // stay on the thread for a later caller to pick up.
          DiscardErrorInfo();
          return;
        }
        if (account == kQxvNoMember) return;
        // The component's own code goes to the caller, whereas AccountType replaces it with
        // QXV_E_ACCOUNTTYPE.
        if (HRESULT hr = m_pAccounts->GetAccountType(account, psAccountTypeID); FAILED(hr)) QX_PASS_ON(hr);
      },
      QxvGuards::NullFirst, QxvOnFailure::KeepOut);
}

HRESULT CQxvRulesOMAccounts::AccountFlag(BSTR bstrMember, HRESULT code,
                                         HRESULT (IQxvDSAccounts::*getFlag)(LONG, VARIANT_BOOL*),
                                         VARIANT_BOOL* pvarbFlag) {
  // The common body of IsICP, IsConsolidated and IsCalculated. The code serves a label that fails
  // as well as a getter that fails, so a script sees one code per method: QXV_E_ISICP for both in
  // IsICP.
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pvarbFlag, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    const LONG account = QxvMemberOfLabel(*this, bstrMember, code, kQxSourceFile);
    if (account == kQxvNoMember) return;  // FALSE without asking
    // The parentheses around the member pointer expression are required, because a function call
    // binds tighter than the ->* operator.
    if (FAILED((m_pAccounts.Get()->*getFlag)(account, pvarbFlag))) QX_RAISE(code, u"");
  });
}

HRESULT CQxvRulesOMAccounts::IsICP(BSTR bstrMember, VARIANT_BOOL* pvarbIsICP) {
  return AccountFlag(bstrMember, QXV_E_ISICP, &IQxvDSAccounts::GetIsICP, pvarbIsICP);
}
HRESULT CQxvRulesOMAccounts::IsConsolidated(BSTR bstrMember, VARIANT_BOOL* pvarbIsConsolidated) {
  return AccountFlag(bstrMember, QXV_E_ISCONSOLIDATED, &IQxvDSAccounts::GetIsConsolidated, pvarbIsConsolidated);
}
HRESULT CQxvRulesOMAccounts::IsCalculated(BSTR bstrMember, VARIANT_BOOL* pvarbIsCalculated) {
  return AccountFlag(bstrMember, QXV_E_ISCALCULATED, &IQxvDSAccounts::GetIsCalculated, pvarbIsCalculated);
}

// The calls' own codes are passed on. An account without a plug account (-1)
// answers null: there is no member -1 whose label could be asked.
HRESULT CQxvRulesOMAccounts::PlugAcct(BSTR bstrMember, BSTR* pbstrPlugAcct) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrPlugAcct, BSTR{}, [&](HRESULT&) {
    const LONG account = QxvMemberOfLabel(*this, bstrMember, QXV_E_PLUGACCT, kQxSourceFile);
    // Succeeds with a null text, the same answer as for an account that has no plug account.
    if (account == kQxvNoMember) return;
    LONG plug = kQxvNoMember;
    if (HRESULT hr = m_pAccounts->GetPlugAccount(account, &plug); FAILED(hr)) QX_PASS_ON(hr);
    if (plug < 0) return;
    if (HRESULT hr = GetMemberLabel(plug, pbstrPlugAcct); FAILED(hr)) QX_PASS_ON(hr);
  });
}

HRESULT CQxvRulesOMAccounts::CustomTop(int n, HRESULT code, HRESULT (IQxvDSAccounts::*getTop)(LONG, LONG*),
                                       BSTR bstrLabel, BSTR* pbstrTop) {
  // n must be 1 to 4 and must match getTop: C2Top passes 2 with the Custom2 getter, and the label
  // is then read from m_pCustomTree[1]. Nothing here checks either condition.
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrTop, BSTR{}, [&](HRESULT&) {
    const LONG account = QxvMemberOfLabel(*this, bstrLabel, code, kQxSourceFile);
    LONG top = kQxvNoMember;
    // No account, or the account "NONE": no top member, without asking.
    if (account != kQxvNoMember && account != kQxvNoneMember && FAILED((m_pAccounts.Get()->*getTop)(account, &top)))
      QX_RAISE(code, u"");
    // The two special IDs are settled before the tree is asked: none gives an empty text, all
    // members the word ALL, and any other ID its label in the custom tree.
    if (top == kQxvNoMember || top == kQxvNoneMember) {
      *pbstrTop = QxvNewEmptyText(kQxSourceFile);
    } else if (top == kQxvAllMembers) {
      *pbstrTop = SysAllocString(u"ALL");
      // SysAllocString returns null when memory runs out. COM callers read a null BSTR as an empty
      // string, which here would pass for an account without a top member.
      if (!*pbstrTop) QX_RAISE(code, u"");
    } else if (FAILED(m_pCustomTree[n - 1]->GetItemLabel(top, pbstrTop))) {
      QX_RAISE(code, u"");
    }
  });
}

HRESULT CQxvRulesOMAccounts::C1Top(BSTR bstrLabel, BSTR* pbstrC1Top) {
  return CustomTop(1, QXV_E_C1TOP, &IQxvDSAccounts::GetCustom1TopMember, bstrLabel, pbstrC1Top);
}
HRESULT CQxvRulesOMAccounts::C2Top(BSTR bstrLabel, BSTR* pbstrC2Top) {
  return CustomTop(2, QXV_E_C2TOP, &IQxvDSAccounts::GetCustom2TopMember, bstrLabel, pbstrC2Top);
}
HRESULT CQxvRulesOMAccounts::C3Top(BSTR bstrLabel, BSTR* pbstrC3Top) {
  return CustomTop(3, QXV_E_C3TOP, &IQxvDSAccounts::GetCustom3TopMember, bstrLabel, pbstrC3Top);
}
HRESULT CQxvRulesOMAccounts::C4Top(BSTR bstrLabel, BSTR* pbstrC4Top) {
  return CustomTop(4, QXV_E_C4TOP, &IQxvDSAccounts::GetCustom4TopMember, bstrLabel, pbstrC4Top);
}

HRESULT CQxvRulesOMAccounts::ICPTopMember(BSTR bstrLabel, BSTR* pbstrICPTopMember) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrICPTopMember, BSTR{}, [&](HRESULT&) {
    const LONG account = QxvMemberOfLabel(*this, bstrLabel, QXV_E_ICPTOPMEMBER, kQxSourceFile);
    // Unlike PlugAcct, which leaves a null, this answers with an allocated empty text.
    if (account == kQxvNoMember) {
      *pbstrICPTopMember = QxvNewEmptyText(kQxSourceFile);
      return;
    }
    LONG top = kQxvICPNone;
    // The label is asked for only once the first call has succeeded. Should that call succeed
    // without writing an ID, the label of kQxvICPNone is the answer.
    if (FAILED(m_pAccounts->GetICPTopMember(account, &top)) ||
        FAILED(m_pICPsTree->GetItemLabel(top, pbstrICPTopMember)))
      QX_RAISE(QXV_E_ICPTOPMEMBER, u"");
  });
}

HRESULT CQxvRulesOMAccounts::XBRLTags(BSTR bstrLabel, BSTR* pbstrXBRLTags) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrXBRLTags, BSTR{}, [&](HRESULT&) {
    const LONG account = QxvMemberOfLabel(*this, bstrLabel, QXV_E_XBRLTAGS, kQxSourceFile);
    if (account == kQxvNoMember) {
      *pbstrXBRLTags = QxvNewEmptyText(kQxSourceFile);
    } else if (FAILED(m_pAccounts->GetXBRLTags(account, pbstrXBRLTags))) {
      QX_RAISE(QXV_E_XBRLTAGS, u"");
    }
  });
}

// A label that fails answers QXV_E_ICPTOPMEMBER, the code this method has
// always given; no current account is an account label that is not found.
HRESULT CQxvRulesOMAccounts::Decimal(BSTR bstrLabel, SHORT* psDecimal) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), psDecimal, SHORT{0}, [&](HRESULT&) {
    const LONG account = QxvMemberOfLabel(*this, bstrLabel, QXV_E_ICPTOPMEMBER, kQxSourceFile);
    // AccountFlag, PlugAcct and the top member methods return a quiet default at this point; here
    // 0 would look like a real number of decimals, so it is an error.
    if (account == kQxvNoMember) QX_RAISE(QXV_E_BAD_ACCOUNT, CWideString(bstrLabel).c_str());
    if (HRESULT hr = m_pAccounts->GetNumDecimals(account, psDecimal); FAILED(hr)) QX_RAISE_FLAGS(hr, 1, 0, u"");
  });
}

// ---- List ---------------------------------------------------------------------

namespace {

constexpr QxvListKeywords kAccountKeywords = kQxvCommonListKeywords | QxvKeyword(QxvListSource::System);

// The fifteen system accounts in ID order, built without asking the metadata.
void PutSystemAccounts(VARIANT* pvarIDs) {
  if (!QxVariantArrayCreate(pvarIDs, VT_ARRAY | VT_I4, kQxvNumSystemAccounts, FALSE))
    QX_RAISE(QXV_E_SAFEARRAY_CREATE, u"");
  for (LONG i = 0; i < kQxvNumSystemAccounts; ++i) {
    // The IDs are consecutive: index 0 gets kQxvFirstSystemMember and index 14, the last of the
    // fifteen, that value plus 14. SafeArrayPutElement copies the number, so passing the address
    // of a local is fine.
    LONG id = kQxvFirstSystemMember + i;
    if (FAILED(SafeArrayPutElement(pvarIDs->parray, &i, &id))) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  }
}

}  // namespace

HRESULT CQxvRulesOMAccounts::List(BSTR bstrPOVOrTopMember, BSTR bstrList, VARIANT* pvaravarbstrMembers) {
  return QxvRunList(*this, QX_CATCH_LADDER(), pvaravarbstrMembers, [&](QxvListWork& work, HRESULT&) {
    const CWideString name(bstrList);
    // Resolved before the source is known, although only the tree branch uses it; the system list
    // needs no top and the service gets an empty one.
    const QxvListTop top =
        QxvResolveListTop(*this, CWideString(bstrPOVOrTopMember), m_lCurrentMemberID, 7, false, kQxSourceFile);
    // Depends on the validation mode. When false, the system accounts are not built and no labels
    // are added, but the rest still runs and the result is still written.
    const bool ask = QxvListAsksSources(m_lValidationMode);
    const QxvListSource source = QxvChooseListSource(name, kAccountKeywords);
    QxvSystemFilter filter = QxvSystemFilter::Accounts;
    // The sources are tried in turn: the system accounts, then the lists the tree can supply, and
    // the member list service for a name that neither of them takes. Only a tree list keeps the
    // Accounts filter.
    if (source == QxvListSource::System) {
      filter = QxvSystemFilter::None;
      if (ask) PutSystemAccounts(&work.ids);
    } else if (!QxvTreeListSource(m_pAccountsTree.Get(), source, top.top, ask, work, kQxSourceFile)) {
      filter = QxvSystemFilter::None;
      // An account list is enumerated in normal mode only.
      QxvListFromService(m_pIUnkMemberList, kQxvAccountDimension, name, m_lValidationMode == 0, QxvListTop{}, work,
                         kQxSourceFile);
    }
    if (ask) QxvAddTreeLabels(m_pAccountsTree.Get(), work.ids, filter, work, kQxSourceFile);
    // The last step, so the caller's variant gets its labels only after the steps above have gone
    // through without a raise.
    QxvPutListLabels(work, pvaravarbstrMembers, kQxSourceFile);
  });
}
