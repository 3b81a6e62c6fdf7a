// CQxvRulesOMPeriods.cpp - QX.Period: construction, Initialize, the label
// lookups, the number workers, the script methods and the resolver of
// relative periods.
#include "Dimensions/CQxvRulesOMPeriods.h"

#include "Dimensions/QxvRelativeMember.h"

// Answers script questions about the current period or a labelled one, and turns relative period
// items into a period and a year. Initialize has to succeed first: it fetches the period tree for
// labels and IDs, the periods interface for positions within a frequency, and the year range. The
// rules object then writes the current member ID, which ID, Member, IsFirst, IsLast and the number
// methods read. Number and NumBase are thin script wrappers over GetNumber and GetNumBase, which
// can also be called directly. ResolveRelativePeriod ignores the current member and counts from
// the base period and year it is given.
QX_SOURCE_FILE("CQxvRulesOMPeriods.cpp");

using namespace qx_relative;

CQxvRulesOMPeriods::CQxvRulesOMPeriods() = default;

CQxvRulesOMPeriods::~CQxvRulesOMPeriods() {
  // Uninitialize takes no lock itself, so the destructor takes m_cs around it.
  QxCriticalSectionLock lock(m_cs);
  Uninitialize();
}

HRESULT CQxvRulesOMPeriods::InterfaceSupportsErrorInfo(REFIID riid) {
  QxCriticalSectionLock lock(m_cs);
  return IsEqualIID(riid, IID_IQxvRulesOMPeriods) ? S_OK : S_FALSE;
}

HRESULT CQxvRulesOMPeriods::Initialize(IQxvDSMetadata* pMetadata) {
  if (!pMetadata) return E_POINTER;
  // Starts from a clean state, so a repeated call never mixes old and new interfaces. This also
  // clears the current member, the validation mode and the error handler; values the rules object
  // wrote before this call are lost and must be written afterwards.
  Uninitialize();
  return QxvRunInitialize(*this, QX_CATCH_LADDER(), [&](HRESULT&) {
    QxComPtr<IUnknown> periods = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetPeriods, kQxSourceFile);
    // The same periods object is queried twice: the tree interface serves labels and IDs,
    // IQxvDSPeriods serves frequencies and indexes.
    QxvQueryRequired(periods.Get(), m_pPeriodsTree, u"IQxvDSTreeInfo", kQxSourceFile);
    QxvQueryRequired(periods.Get(), m_pPeriods, u"IQxvDSPeriods", kQxSourceFile);
    QxComPtr<IUnknown> years = QxvGetDimensionObject(pMetadata, &IQxvDSMetadata::GetYears, kQxSourceFile);
    // The years are used only for their range, which ResolveRelativePeriod needs when a move
    // leaves the base year.
    QxvQueryRequired(years.Get(), m_pYears, u"IQxvDSYears", kQxSourceFile);
  });
}

void CQxvRulesOMPeriods::Uninitialize() {
  QxvRunUninitialize(m_pIUnkErrorHandler, kQxSourceFile, [&] {
    m_bInitialized = 0;
    m_lValidationMode = 0;
    m_lCurrentMemberID = -1;
    m_pPeriodsTree.Reset();
    m_pPeriods.Reset();
    m_pYears.Reset();
    m_pIUnkErrorHandler = nullptr;
  });
}

HRESULT CQxvRulesOMPeriods::GetMemberID(std::u16string_view label, LONG* plID) {
  return QxvLookupMemberID(QX_CATCH_LADDER(), QxvLabelKind::Period, QXV_E_BAD_PERIOD, m_bInitialized,
                           m_lValidationMode, m_pPeriodsTree.Get(), m_pIUnkErrorHandler, label, plID);
}

HRESULT CQxvRulesOMPeriods::GetMemberLabel(LONG lID, BSTR* pbstrLabel) {
  QxCriticalSectionLock lock(m_cs);
  return QxvLookupMemberLabel(QX_CATCH_LADDER(), m_bInitialized, m_pPeriodsTree.Get(), m_pIUnkErrorHandler, lID,
                              pbstrLabel);
}

// ---- script methods -----------------------------------------------------------

HRESULT CQxvRulesOMPeriods::IDFromMember(BSTR bstrMember, LONG* plItemID) {
  return QxvIDFromMember(*this, QX_CATCH_LADDER(), bstrMember, plItemID);
}

HRESULT CQxvRulesOMPeriods::MemberFromID(LONG lItemID, BSTR* pbstrMember) {
  return QxvMemberFromID(*this, QX_CATCH_LADDER(), lItemID, pbstrMember);
}

HRESULT CQxvRulesOMPeriods::ID(LONG* plItemID) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), plItemID, LONG{-1},
                            [&](HRESULT&) { *plItemID = m_lCurrentMemberID; });
}

HRESULT CQxvRulesOMPeriods::Member(BSTR* pbstrMember) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbstrMember, BSTR{}, [&](HRESULT&) {
    // -1 means no current period; the script then gets an empty text and the tree is not asked.
    if (m_lCurrentMemberID == -1) {
      *pbstrMember = QxvNewEmptyText(kQxSourceFile);
    } else if (FAILED(m_pPeriodsTree->GetItemLabel(m_lCurrentMemberID, pbstrMember))) {
      QX_RAISE(QXV_E_MEMBER, u"");
    }
  });
}

HRESULT CQxvRulesOMPeriods::IsFirst(VARIANT_BOOL* pbIsFirst) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbIsFirst, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    LONG frequency = -1, index = -1;
    // GetPeriodInfo yields the zero-based index within the period's own frequency, so the first
    // period of each frequency answers TRUE, not just one period of the dimension.
    if (FAILED(m_pPeriods->GetPeriodInfo(m_lCurrentMemberID, &frequency, &index))) QX_RAISE(QXV_E_ISFIRST, u"");
    *pbIsFirst = index == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CQxvRulesOMPeriods::IsLast(VARIANT_BOOL* pbIsLast) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), pbIsLast, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT& hr) {
    LONG frequency = -1, index = -1, count = 0;
    if (FAILED(m_pPeriods->GetPeriodInfo(m_lCurrentMemberID, &frequency, &index))) QX_RAISE(QXV_E_ISLAST, u"");
    // The count must belong to the frequency just read. With 12 periods, index 11 gives 11 + 1 ==
    // 12 and TRUE; index 10 gives FALSE. The sum is made in LONGLONG so that it cannot overflow a
    // LONG.
    hr = m_pPeriods->GetNumPeriodsInFreq(frequency, &count);
    if (FAILED(hr)) throw LONG(hr);  // reported as unexpected; the count's own code is returned
    *pbIsLast = LONGLONG{index} + 1 == count ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CQxvRulesOMPeriods::Number(LONG* plCurrentPeriodNumber) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), plCurrentPeriodNumber, LONG{-1}, [&](HRESULT&) {
    if (FAILED(GetNumber(plCurrentPeriodNumber))) QX_RAISE(QXV_E_NUMBER, u"");
  });
}

HRESULT CQxvRulesOMPeriods::NumBase(BSTR bstrMember, LONG* plNumBase) {
  return QxvRunScriptMethod(*this, QX_CATCH_LADDER(), plNumBase, LONG{0}, [&](HRESULT&) {
    // Whatever made GetNumBase fail, the script sees QXV_E_NUMBASE instead of the worker's own
    // code. The final 0 is the flag that the worker does not read.
    if (FAILED(GetNumBase(CWideString(bstrMember), plNumBase, 0))) QX_RAISE(QXV_E_NUMBASE, u"");
  });
}

// ---- number workers ----------------------------------------------------------------

HRESULT CQxvRulesOMPeriods::GetNumber(LONG* plNumber) {
  // The pointer is tested before the output is written, and the output is set before the state
  // test, so an uninitialised object still leaves -1 behind.
  if (!plNumber) return E_POINTER;
  *plNumber = -1;
  if (!m_bInitialized) return E_UNEXPECTED;
  HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    LONG frequency = -1;
    // The zero-based index is written straight into the caller's variable and then raised by one:
    // index 0 becomes number 1.
    if (FAILED(m_pPeriods->GetPeriodInfo(m_lCurrentMemberID, &frequency, plNumber))) QX_RAISE(QXV_E_NUMBER, u"");
    *plNumber += 1;
  });
  // The failing call may already have written to the output, so -1 is put back.
  if (FAILED(hr)) *plNumber = -1;
  return hr;
}

HRESULT CQxvRulesOMPeriods::GetNumBase(const CWideString& label, LONG* plCount, LONG /*lFlag*/) {
  if (!plCount) return E_POINTER;
  *plCount = 0;
  if (!m_bInitialized) return E_UNEXPECTED;
  HRESULT hr = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    LONG period = m_lCurrentMemberID;
    if (!label.IsEmpty()) {
      CQxScopedBSTR bstr(label);
      // A BSTR that could not be made, a failing lookup and an ID of -1 count as the same error,
      // reported with the label. Without the -1 test an unknown label would go on to GetPeriodInfo
      // as if it were a period.
      if (!bstr.Get() || FAILED(m_pPeriodsTree->GetItemID(bstr.Get(), &period)) || period == -1)
        QX_RAISE(QXV_E_BAD_PERIOD, label.c_str());
    }
    LONG frequency = -1, index = -1;
    if (FAILED(m_pPeriods->GetPeriodInfo(period, &frequency, &index)) ||
        FAILED(m_pPeriods->GetNumPeriodsInFreq(frequency, plCount)))
      QX_RAISE(QXV_E_BAD_PERIOD, label.c_str());
  });
  if (FAILED(hr)) *plCount = 0;
  return hr;
}

// ---- relative periods -------------------------------------------------------------

HRESULT CQxvRulesOMPeriods::ResolveRelativePeriod(CWideString* pstrToken, LONG lBasePeriod, LONG lBaseYear,
                                                  LONG* plPeriod, LONG* plYear) {
  // The state is tested before the pointers, the reverse of GetNumber: an uninitialised object
  // returns E_UNEXPECTED even for null pointers.
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pstrToken || !plPeriod || !plYear) return E_POINTER;
  *plPeriod = lBasePeriod;
  *plYear = lBaseYear;
  // A reference, not a copy: the blanks are removed from the caller's own string, and the error
  // reports below show the stripped token.
  CWideString& token = *pstrToken;
  RemoveBlanks(token);

  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    CWideString keyword, offset;
    if (!SplitItem(token, &keyword, &offset)) QX_RAISE(QXV_E_BAD_PERIOD, token.c_str());

    LONGLONG index = 0;
    // The zeros passed to KeywordTarget are placeholders and the index it yields is dropped. An
    // offset is not examined on this path, so a token can pass here and still fail once a base is
    // known.
    if (lBasePeriod < 0 || lBaseYear < 0) {
      // No data unit to count from: only the keyword can be checked.
      if (!keyword.IsEmpty() && !KeywordTarget(keyword, 0, 0, 0, &index)) QX_RAISE(QXV_E_BAD_PERIOD, token.c_str());
      return;
    }

    LONG frequency = -1, baseIndex = -1, count = 0;
    if (FAILED(m_pPeriods->GetPeriodInfo(lBasePeriod, &frequency, &baseIndex)) ||
        FAILED(m_pPeriods->GetNumPeriodsInFreq(frequency, &count)))
      QX_RAISE(QXV_E_BAD_PERIOD, token.c_str());
    // A frequency without periods leaves nothing to move within.
    if (count <= 0) QX_RAISE(QXV_E_BAD_PERIOD, token.c_str());

    index = baseIndex;  // an offset alone counts from the base index
    // The keyword gets 0 and count - 1 as the ends of the frequency and baseIndex as the place to
    // count from. The index it yields replaces the base index, and an offset is then added to
    // that.
    if (!keyword.IsEmpty() && !KeywordTarget(keyword, 0, LONGLONG{count} - 1, baseIndex, &index))
      QX_RAISE(QXV_E_BAD_PERIOD, token.c_str());
    if (!offset.IsEmpty()) {
      BYTE isNumber = FALSE;
      LONGLONG value = 0;
      if (FAILED(ReadOffset(offset, &isNumber, &value)) || !isNumber) QX_RAISE(QXV_E_BAD_PERIOD, token.c_str());
      index += value;
    } else if (keyword.IsEmpty()) {
      // Neither keyword nor offset: without this error an empty token would resolve to the base
      // period itself.
      QX_RAISE(QXV_E_BAD_PERIOD, token.c_str());
    }

    // Floor division: past either end of the frequency the year moves.
    LONGLONG years = index / count;
    index %= count;
    // C++ division truncates toward zero, so a negative index leaves a negative remainder that
    // must be shifted. With 12 periods, base index 0 and offset -1: -1 / 12 is 0 and -1 % 12 is
    // -1, which becomes index 11 and years -1. Base index 10 with +3 gives 13, hence index 1 and
    // years 1, with no shift.
    if (index < 0) {
      index += count;
      --years;
    }
    // The index now lies between 0 and count - 1, so the cast to LONG loses nothing. The period
    // stays within the base period's frequency.
    if (FAILED(m_pPeriods->GetPeriodID(frequency, static_cast<LONG>(index), plPeriod)))
      QX_RAISE(QXV_E_BAD_PERIOD, token.c_str());
    LONG first = -1, last = -1;
    if (FAILED(m_pYears->GetYearRange(&first, &last))) QX_RAISE(QXV_E_BAD_PERIOD, token.c_str());
    // A year outside the range is a successful result, not an error: with years 2001 to 2010 and
    // base 2010, a move of 1 gives 2011, so *plYear becomes kYearNotApplicable while *plPeriod
    // still holds the period found.
    const LONGLONG year = LONGLONG{lBaseYear} + years;
    *plYear = (year < first || year > last) ? kYearNotApplicable : static_cast<LONG>(year);
  });
}
