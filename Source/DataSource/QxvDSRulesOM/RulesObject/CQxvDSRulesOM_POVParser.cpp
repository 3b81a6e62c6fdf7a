// CQxvDSRulesOM_POVParser.cpp - the POV parser: a POV string to thirteen member
// IDs (GetIDsFromPOVString inside the component, GetIDsFromPOVString2 for the
// host and the dimension objects), and the splitter of the argument lists of
// embedded QX. functions.
//
// Both parser entries run under the rules object's lock (the host's entry
// takes it, the internal callers hold it) and call the dimension objects'
// lookups without their locks. The POV cache is process-wide and locks itself.
// Labels travel whole, however long: no item is cut to a buffer's size.
#include "RulesObject/CQxvDSRulesOM.h"

#include <new>

#include "Caches/CQxvDSRulesOMParseCache.h"
#include "QxStringUtils.h"
#include "QxTokenizer.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

void ResolvePOVItems(CQxvDSRulesOM& self, const std::u16string_view* item, LONG* const* out,
                     BYTE bKeepRelativeKeywords);

constexpr LONG kOpen = kQxvAllMembers;  // the POV leaves the detail open, or names "ALL"
constexpr int kNumDetails = 6;          // account, ICP, Custom1 to Custom4

bool IsRelativeKeyword(std::u16string_view text) {
  for (const OLECHAR* keyword : {u"FIRST", u"LAST", u"CUR", u"NEXT", u"PRIOR"})
    if (QxEqualsNoCase(text, keyword)) return true;
  return false;
}

bool IsAll(std::u16string_view text) { return QxEqualsNoCase(text, u"ALL"); }

// ICP members that every account takes: none, the top and the parent of the partner entities.
bool IsAnyAccountICP(LONG icp) { return icp == kQxvICPNone || icp == kQxvICPTop || icp == kQxvICPEntities; }

// A dimension object's lookup: a failing call (already reported by the object
// when the dimension lacks the label) is passed on; an answer of -1 fails
// with the dimension's code and the label.
template <class Obj>
void LookUp(Obj& object, std::u16string_view label, LONG* plID, HRESULT codeForNone,
            LONG whereLine = __builtin_LINE()) {
  QxPassOnFailure(object.GetMemberID(label, plID), kQxSourceFile, whereLine);
  if (*plID == kQxvNoMember)
    throw CQMRException(codeForNone, whereLine, 1, 1, kQxSourceFile, u"", CWideString(label).c_str());
}

// A detail item other than the ICP: "ALL" is open, anything else a member.
template <class Obj>
void LookUpDetail(Obj& object, std::u16string_view label, LONG* plID, HRESULT codeForNone,
                  LONG whereLine = __builtin_LINE()) {
  if (IsAll(label))
    *plID = kOpen;
  else
    LookUp(object, label, plID, codeForNone, whereLine);
}

bool IsDigit(OLECHAR c) { return c >= u'0' && c <= u'9'; }

bool IsBlank(OLECHAR c) { return c == u' ' || c == u'\n' || c == u'\t'; }

bool IsTrimmed(std::u16string_view text) { return text.empty() || (!IsBlank(text.front()) && !IsBlank(text.back())); }

}  // namespace

HRESULT CQxvDSRulesOM::GetIDsFromPOVString(CWideString& strPOV, BYTE bInitLHSDims, LONG* plScenario, LONG* plYear,
                                           LONG* plPeriod, LONG* plView, LONG* plEntity, LONG* plParent,
                                           LONG* plValue, LONG* plAccount, LONG* plICP, LONG* plCustom1,
                                           LONG* plCustom2, LONG* plCustom3, LONG* plCustom4,
                                           BYTE bKeepRelativeKeywords, BYTE bUsePOVCache) {
  LONG* const out[kQxvPOVIDCount] = {plScenario, plYear, plPeriod,  plView,    plEntity,  plParent, plValue,
                                     plAccount,  plICP,  plCustom1, plCustom2, plCustom3, plCustom4};
  bool split = false;
  const HRESULT hr = GetIDsFromPOVText(strPOV.Str(), bInitLHSDims, out, bKeepRelativeKeywords, bUsePOVCache, &split);
  if (split) QxTrimBlanks(strPOV);  // the splitter trims its text in place, as callers have always seen
  return hr;
}

HRESULT CQxvDSRulesOM::GetIDsFromPOVText(std::u16string_view pov, BYTE bInitLHSDims, LONG* const (&out)[13],
                                         BYTE bKeepRelativeKeywords, BYTE bUsePOVCache, bool* pbSplit) {
  if (pbSplit) *pbSplit = false;
  for (LONG* p : out)
    if (!p) return E_INVALIDARG;
  if (!m_bInitialized) return E_UNEXPECTED;

  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    try {
      if (bInitLHSDims) {
        *out[kS] = m_lScenario;
        *out[kY] = m_lYear;
        *out[kP] = m_lPeriod;
        *out[kW] = m_lValidationMode == 0 ? m_lDefaultView : -1;
        *out[kE] = m_lEntity;
        *out[kPar] = m_lParent;
        *out[kV] = m_lValue;
      }

      // The cache keys its texts trimmed, but a leading blank changes what a
      // parse gives (" 100" is no constant, "  " no empty POV): only a text
      // without outer blanks, as every caller passes, may use it. The pointer
      // is read once: only the module's shut-down changes it.
      CQxvPOVParseCache* const cache =
          bUsePOVCache == 1 && m_bEnableRulesCaching && IsTrimmed(pov) ? g_pPOVParseCache : nullptr;
      LONG details[kNumDetails];
      if (cache && cache->FindLocked(m_strAppName, pov, details)) {
        for (int i = 0; i < kNumDetails; ++i) *out[kA + i] = details[i];
        return;
      }

      bool namesDataUnit = false;
      if (pov.empty() || IsDigit(pov.front())) {
        const LONG id = pov.empty() ? kOpen : kQxvConstant;
        for (int i = kA; i < kQxvPOVIDCount; ++i) *out[i] = id;
      } else {
        for (int i = kA; i < kQxvPOVIDCount; ++i) *out[i] = kOpen;
        if (pbSplit) *pbSplit = true;
        QxPOVItemViews item;  // views into pov: the labels are never copied
        HRESULT hr = QxSplitPOVViews(pov, item);
        if (FAILED(hr)) QX_PASS_ON(hr);
        // Scenario to value: the items a cached POV never names.
        for (int i = kS; i < kA; ++i) namesDataUnit = namesDataUnit || !item[i].empty();
        ResolvePOVItems(*this, item.data(), out, bKeepRelativeKeywords);
      }

      if (cache && !namesDataUnit) {
        for (int i = 0; i < kNumDetails; ++i) details[i] = *out[kA + i];
        cache->AddLocked(m_strAppName, pov, details);  // a failed addition only costs a later parse
      }
    } catch (const std::bad_alloc&) {
      QX_RAISE(QXV_E_OUTOFMEMORY, u"");
    }
  });
}

namespace {

// The item texts of a split POV resolved into out (both in POV order), then
// the ICP checked against the account; raises what fails.
void ResolvePOVItems(CQxvDSRulesOM& self, const std::u16string_view* item, LONG* const* out,
                     BYTE bKeepRelativeKeywords) {
  LONG* const plYear = out[kY];
  LONG* const plPeriod = out[kP];
  LONG* const plEntity = out[kE];
  LONG* const plParent = out[kPar];
  LONG* const plValue = out[kV];
  LONG* const plAccount = out[kA];
  LONG* const plICP = out[kI];
  HRESULT hr = S_OK;

  if (!item[kS].empty()) LookUp(*self.m_pScenarioObj, item[kS], out[kS], QXV_E_BAD_SCENARIO);

  // A year or period that is no label of its dimension may be relative; the
  // lookups stay silent about it so that the resolvers can try.
  const std::u16string_view year = item[kY];
  if (!year.empty() && !(bKeepRelativeKeywords && IsRelativeKeyword(year))) {
    if (FAILED(self.m_pYearObj->GetMemberID(year, plYear)) || *plYear == kQxvNoMember) {
      CWideString text(year);
      hr = self.m_pYearObj->ResolveRelativeYear(text, self.m_lYear, plYear);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }
    // Without a data unit a relative year has no value; the rule-file check accepts that.
    if (*plYear == kQxvNoMember && self.m_lValidationMode == 0) QX_RAISE(QXV_E_BAD_YEAR, CWideString(year).c_str());
  }

  const std::u16string_view period = item[kP];
  if (!period.empty() && !(bKeepRelativeKeywords && IsRelativeKeyword(period))) {
    if (FAILED(self.m_pPeriodObj->GetMemberID(period, plPeriod)) || *plPeriod == kQxvNoMember) {
      CWideString text(period);
      hr = self.m_pPeriodObj->ResolveRelativePeriod(&text, self.m_lPeriod, *plYear, plPeriod, plYear);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }
    if (*plPeriod == kQxvNoMember && self.m_lValidationMode == 0)
      QX_RAISE(QXV_E_BAD_PERIOD, CWideString(period).c_str());
  }

  if (!item[kW].empty()) {
    hr = self.m_pViewObj->GetMemberID(item[kW], out[kW]);
    if (FAILED(hr)) QX_PASS_ON(hr);
  }

  if (!item[kE].empty()) LookUp(*self.m_pEntityObj, item[kE], plEntity, QXV_E_BAD_ENTITY);
  const std::u16string_view parent = item[kPar];
  if (!parent.empty()) {
    if (QxEqualsNoCase(parent, u"NOTUSED"))
      *plParent = kQxvNoMember;
    else
      LookUp(*self.m_pEntityObj, parent, plParent, QXV_E_BAD_ENTITY);  // parents are entities
  }

  if (!item[kV].empty()) {
    LookUp(*self.m_pValueObj, item[kV], plValue, QXV_E_BAD_VALUE);
    if (self.m_lValidationMode == 0 && *plEntity != kOpen) {
      hr = QxResolveValueMember(self.m_pEntities.Get(), *plEntity, *plParent, plValue);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }
  }

  if (!item[kA].empty()) LookUpDetail(*self.m_pAccountObj, item[kA], plAccount, QXV_E_BAD_ACCOUNT);
  const std::u16string_view icp = item[kI];
  if (!icp.empty()) LookUpDetail(*self.m_pICPObj, icp, plICP, QXV_E_BAD_ICP);
  for (int i = 0; i < 4; ++i)
    if (!item[kC1 + i].empty())
      LookUpDetail(*self.m_pCustomObj[i], item[kC1 + i], out[kC1 + i], QXV_E_BAD_CUSTOM);

  // The ICP must suit the account: a named partner needs an ICP account; an
  // ICP left out is open on an ICP account and "no ICP" on any other.
  VARIANT_BOOL isICPAccount = VARIANT_FALSE;
  if (!icp.empty()) {
    if (!IsAll(icp) && *plAccount != kOpen && *plAccount != kQxvNoMember && !IsAnyAccountICP(*plICP)) {
      hr = self.m_pAccounts->GetIsICP(*plAccount, &isICPAccount);
      if (FAILED(hr)) QX_PASS_ON(hr);
      if (isICPAccount == VARIANT_FALSE) QX_RAISE(QXV_E_NOT_ICP_ACCOUNT, u"");
    }
  } else if (*plAccount != kOpen) {
    hr = self.m_pAccounts->GetIsICP(*plAccount, &isICPAccount);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (isICPAccount == VARIANT_FALSE) *plICP = kQxvICPNone;
  }
}

}  // namespace

HRESULT CQxvDSRulesOM::CellPOVToIDs(BSTR bstrPOV, LONG (&id)[13], BYTE bInitLHSDims) {
  // The running-call text is the one copy of the POV: the parse reads it in place.
  m_strInputParametersForErrorLogging.AssignBSTR(bstrPOV);
  LONG* const out[kQxvPOVIDCount] = {&id[0], &id[1], &id[2], &id[3],  &id[4],  &id[5], &id[6],
                                     &id[7], &id[8], &id[9], &id[10], &id[11], &id[12]};
  return GetIDsFromPOVText(m_strInputParametersForErrorLogging.Str(), bInitLHSDims, out, FALSE, FALSE, nullptr);
}

HRESULT CQxvDSRulesOM::GetIDsFromPOVString2(BSTR bstrPOV, BOOL varbInitLHSDims, LONG* plScenario, LONG* plYear,
                                            LONG* plPeriod, LONG* plView, LONG* plEntity, LONG* plParent,
                                            LONG* plValue, LONG* plAccount, LONG* plICP, LONG* plCustom1,
                                            LONG* plCustom2, LONG* plCustom3, LONG* plCustom4) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  for (LONG* p : {plScenario, plYear, plPeriod, plView, plEntity, plParent, plValue, plAccount, plICP, plCustom1,
                  plCustom2, plCustom3, plCustom4})
    if (!p) return E_INVALIDARG;

  std::u16string context;  // the POV text, the message of a report
  QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, &context);
  return QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    m_strInputParametersForErrorLogging = bstrPOV;
    context = m_strInputParametersForErrorLogging.Str();
    CWideString pov(m_strInputParametersForErrorLogging);
    QxTrimBlanks(pov);
    pov.Remove(u'\t');
    // Only VARIANT_TRUE asks for the data unit; a C-style TRUE (1) does not.
    HRESULT hr = GetIDsFromPOVString(pov, varbInitLHSDims == VARIANT_TRUE, plScenario, plYear, plPeriod, plView,
                                     plEntity, plParent, plValue, plAccount, plICP, plCustom1, plCustom2,
                                     plCustom3, plCustom4, FALSE, FALSE);
    if (FAILED(hr)) QX_PASS_ON(hr);
    m_strInputParametersForErrorLogging = u"";
  });
}

HRESULT CQxvDSRulesOM::SplitListToSafeArray(const OLECHAR* pszList, VARIANT* pvarResult) {
  if (!pvarResult) return E_POINTER;
  VariantInit(pvarResult);
  if (!pszList || !*pszList) return S_OK;

  CQxBSTRArray array;
  HRESULT result = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    CWideString list(pszList);
    for (OLECHAR c : {u'"', u'(', u')'}) list.Remove(c);
    QxTrimBlanks(list);

    // Every item before a comma counts, an empty one too; the rest after the
    // last comma only when something is left of it. Items are taken whole.
    std::vector<CWideString> items;
    CWideString::size_type start = 0;
    for (;;) {
      const CWideString::size_type comma = list.Find(u',', start);
      CWideString piece = list.Mid(start, comma == CWideString::npos ? CWideString::npos : comma - start);
      QxTrimBlanks(piece);
      if (comma == CWideString::npos) {
        if (!piece.IsEmpty()) items.push_back(std::move(piece));
        break;
      }
      items.push_back(std::move(piece));
      start = comma + 1;
    }

    if (!array.Create(0, static_cast<LONG>(items.size()))) QX_RAISE(QXV_E_SAFEARRAY_CREATE, u"");
    for (size_t i = 0; i < items.size(); ++i)
      if (!array.SetAt(static_cast<LONG>(i), items[i])) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    if (!array.ToVariant(pvarResult)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    array.Detach();  // the result owns the array now
  });
  if (FAILED(result)) {
    array.Destroy();
    VariantInit(pvarResult);
  }
  return result;
}
