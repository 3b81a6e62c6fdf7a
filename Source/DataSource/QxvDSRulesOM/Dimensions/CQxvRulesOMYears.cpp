// CQxvRulesOMYears.cpp - QX.Year: construction, Initialize, the label lookups,
// the script methods and the resolver of relative years.
#include "Dimensions/CQxvRulesOMYears.h"

#include "Dimensions/QxvRelativeMember.h"

// Answers scripts about the current year and turns relative year texts such as "NEXT+2" into a
// year. Initialize takes two interfaces from the one years object: the tree serves labels and IDs,
// the other gives the first and last year that IsFirst, IsLast and ResolveRelativeYear compare
// with. The current year must be written after Initialize, which resets it to -1.
// ResolveRelativeYear does not use the current year: its caller passes the base.
QX_SOURCE_FILE("CQxvRulesOMYears.cpp");

using namespace qx_relative;

CQxvRulesOMYears::CQxvRulesOMYears() = default;

CQxvRulesOMYears::~CQxvRulesOMYears() {
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMYears::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  return IsEqualIID(riid, IID_IQxvRulesOMYears) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMYears::Initialize(IQxvDSMetadata* pMetadata) {
  if (!pMetadata) return E_POINTER;
  // Runs after the null check, so null metadata leaves an initialised object as it was.
  Uninitialize();
  return QxvRunInitialize(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    QxComPtr<IUnknown> years = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetYears, kQxSourceFile);
    QxvQueryRequired(years.Get(), m_pYearsTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxvQueryRequired(years.Get(), m_pYears, u"IQxvDSYears", kQxSourceFile);
  });
}

void CQxvRulesOMYears::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    m_lCurrentMemberID = -1;
    m_pYearsTree.Reset();
    m_pYears.Reset();
    m_pIUnkErrorHandler = nullptr;
  });
}

HRESULT CQxvRulesOMYears::GetMemberID(std::u16string_view label, LONG* plID) {
  // m_cs is re-entrant, so a thread that already holds it can call this without blocking itself.
  QxCriticalSectionLock lock(m_cs);
  return QxvLookupMemberID(QX_CATCH_LADDER(), QxvLabelKind::Year, QXV_E_BAD_VALUE, m_bInitialized,
                           m_lValidationMode, m_pYearsTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMYears::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  return QxvLookupMemberLabel(QX_CATCH_LADDER(), m_bInitialized, m_pYearsTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMYears::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  return QxvIDFromMember(*this, QX_CATCH_LADDER(), bstrMember, plItemID);
}

HRESULT CQxvRulesOMYears::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvMemberFromID(*this, QX_CATCH_LADDER(), lItemID, pbstrMember);
}

HRESULT CQxvRulesOMYears::ID(LONG* plItemID) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), plItemID, LONG{-1},
                            [&](HRESULT&) { *plItemID = m_lCurrentMemberID; });
}

HRESULT CQxvRulesOMYears::Member(BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrMember, BSTR{}, [&](HRESULT&) {
    if (m_lCurrentMemberID == -1) {
      *pbstrMember = QxvNewEmptyText(kQxSourceFile);
    } else if (FAILED(m_pYearsTree->GetItemLabel(m_lCurrentMemberID, pbstrMember))) {
      QX_RAISE(QXV_E_MEMBER, u"");
    }
  });
}

// Both test the range's first year: -1 there means the metadata has no years.
HRESULT CQxvRulesOMYears::IsFirst(VARIANT_BOOL* pbIsFirst) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbIsFirst, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    LONG first = 0, last = 0;
    if (FAILED(m_pYears->GetYearRange(&first, &last)) || first == -1) QX_RAISE(QXV_E_ISFIRST, u"");
    *pbIsFirst = (m_lCurrentMemberID != -1 && first == m_lCurrentMemberID) ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CQxvRulesOMYears::IsLast(VARIANT_BOOL* pbIsLast) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbIsLast, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    LONG first = 0, last = 0;
    // Only first is checked for -1 here, so the test of m_lCurrentMemberID below keeps an unset
    // year from matching a last year of -1.
    if (FAILED(m_pYears->GetYearRange(&first, &last)) || first == -1) QX_RAISE(QXV_E_ISLAST, u"");
    *pbIsLast = (m_lCurrentMemberID != -1 && last == m_lCurrentMemberID) ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

// ---- relative years --------------------------------------------------------------

HRESULT CQxvRulesOMYears::ResolveRelativeYear(CWideString& strYear, LONG lBaseYear, LONG* plYear) {
  // These two refusals return before strYear or *plYear is touched.
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!plYear) return E_POINTER;
  *plYear = lBaseYear;

  HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT& result) {
    LONG first = -1, last = -1;
    // Stored in result before raising; the range is needed both for "FIRST" and "LAST" and for the
    // final range check.
    result = m_pYears->GetYearRange(&first, &last);
    if (FAILED(result)) QX_RAISE(QXV_E_BAD_YEAR, strYear.c_str());

    // Has to come before the split, because keywords are compared whole: "NEXT + 2" becomes
    // "NEXT+2", then keyword "NEXT" and offset "+2".
    RemoveBlanks(strYear);
    CWideString keyword, offset;
    if (!SplitItem(strYear, &keyword, &offset)) QX_RAISE(QXV_E_BAD_YEAR, strYear.c_str());

    // Held in 64 bits so that a huge offset cannot wrap round into the valid range. With base 10,
    // "NEXT+2" goes to 11 and then 13, "PRIOR-1" to 9 and then 8, and "-3" alone to 7.
    LONGLONG year = lBaseYear;  // an offset alone counts from the base year
    // A number without a sign, such as "5", lands in keyword because the split looks for a sign,
    // and is refused here.
    if (!keyword.IsEmpty() && !KeywordTarget(keyword, first, last, lBaseYear, &year))
      QX_RAISE(QXV_E_BAD_YEAR, strYear.c_str());

    if (!offset.IsEmpty()) {
      BYTE isNumber = FALSE;
      LONGLONG value = 0;
      // The offset still carries its sign, so value may be negative and is simply added. A
      // fraction is cut off, not rounded.
      result = ReadOffset(offset, &isNumber, &value);
      if (FAILED(result)) throw LONG(result);  // reported as unexpected; the scan's code is returned
      if (!isNumber) QX_RAISE(QXV_E_BAD_YEAR, strYear.c_str());
      year += value;
    } else if (keyword.IsEmpty()) {
      // Reached when both parts are empty, as for a text of blanks alone; a keyword without an
      // offset is complete already.
      QX_RAISE(QXV_E_BAD_YEAR, strYear.c_str());
    }

    *plYear = (year < first || year > last) ? kYearNotApplicable : static_cast<LONG>(year);
  });
  RemoveBlanks(strYear);  // also when the year range could not be read
  // Keeps the result defined after a failure, although the caller must still go by the HRESULT.
  if (FAILED(hr)) *plYear = lBaseYear;
  return hr;
}
