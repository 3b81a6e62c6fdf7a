// CQxvRulesOMPeriods.h - QX.Period: the dimension object of the Period dimension (ID 2).
//
// One instance per rules object, made by the rules object's Initialize, which
// holds the one reference the component keeps and releases it at its reset.
// Script methods and GetMemberLabel take m_cs (re-entrant); the other non-COM
// members (the number workers and the relative-period resolver among them)
// take no lock: the rules object calls them while holding its own. The rules object writes m_lCurrentMemberID (the data
// unit's period), m_lValidationMode and m_pIUnkErrorHandler directly: one
// thread drives a rules object together with its dimension objects.
#pragma once

#include "Dimensions/CQxvRulesOMDimension.h"

class CQxvRulesOMPeriods : public QxDispatchImpl<IQxvRulesOMPeriods>, public ISupportErrorInfo {
 public:
  CQxvRulesOMPeriods();
  virtual ~CQxvRulesOMPeriods();
  CQxvRulesOMPeriods(const CQxvRulesOMPeriods&) = delete;
  CQxvRulesOMPeriods& operator=(const CQxvRulesOMPeriods&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMPeriods)
  QX_INTERFACE(IQxvRulesOMPeriods)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMPeriods)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo: S_OK for IQxvRulesOMPeriods only.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- non-COM members ----
  // Acquires the period tree, the periods and the year range. Null metadata:
  // E_POINTER. A failure is reported and leaves the object uninitialised.
  HRESULT Initialize(IQxvDSMetadata* pMetadata);
  // Forgets everything Initialize acquired and every member, pointer and mode
  // written since, so a script that still holds the object gets E_UNEXPECTED.
  void Uninitialize();
  // Label to ID; no special labels. A label the dimension does not have fails
  // with QXV_E_BAD_PERIOD, reported only when the lookup call itself failed
  // outside validation (the POV parser then tries the relative keywords).
  HRESULT GetMemberID(std::u16string_view label, LONG* plID);
  HRESULT GetMemberLabel(LONG lID, BSTR* pbstrLabel);

  // The current period's 1-based number within its frequency. On failure
  // *plNumber is -1 and QXV_E_NUMBER is reported here and returned. Null
  // plNumber: E_POINTER; not initialised: E_UNEXPECTED (no report).
  HRESULT GetNumber(LONG* plNumber);
  // The number of periods in the frequency of the labelled period ("" is the
  // current period). lFlag keeps the signature of the other classes' counts
  // and is not read. On failure *plCount is 0 and QXV_E_BAD_PERIOD, with the
  // label, is reported here and returned. Null plCount: E_POINTER; not
  // initialised: E_UNEXPECTED (no report).
  HRESULT GetNumBase(const CWideString& label, LONG* plCount, LONG lFlag);

  // Resolves a relative period item: "FIRST", "LAST", "CUR", "NEXT" or
  // "PRIOR" (whole words, ASCII case ignored), an offset with its sign (the
  // integer part of a number in the current format), or a keyword with an
  // offset, relative to lBasePeriod within its frequency; moving past either
  // end of the frequency moves the year. *pstrToken loses its blanks and
  // tabs. *plPeriod and *plYear receive the period and the year, the year -5
  // when it lies outside the application's years. Without a base period or
  // year (either negative) only the keyword is checked and the outputs keep
  // the base values. Not initialised: E_UNEXPECTED; a null pointer: E_POINTER
  // (no report). Every other failure is QXV_E_BAD_PERIOD, reported here in
  // every validation mode with the token as parameter: an unknown keyword, an
  // offset that is no number, an empty token, a keyword or offset part longer
  // than 199 characters, a frequency without periods, a failing metadata
  // call. After a failure the outputs are not to be used.
  HRESULT ResolveRelativePeriod(CWideString* pstrToken, LONG lBasePeriod, LONG lBaseYear, LONG* plPeriod,
                                LONG* plYear);

  // ---- IQxvRulesOMPeriods ----
  HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) override;
  HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) override;
  HRESULT IsFirst(VARIANT_BOOL* pbIsFirst) override;
  HRESULT IsLast(VARIANT_BOOL* pbIsLast) override;
  HRESULT ID(LONG* plItemID) override;
  HRESULT Member(BSTR* pbstrMember) override;
  HRESULT Number(LONG* plCurrentPeriodNumber) override;
  HRESULT NumBase(BSTR bstrMember, LONG* plNumBase) override;

  // ---- state, in field order ----
  BOOL m_bInitialized = 0;
  LONG m_lValidationMode = 0;
  QxComPtr<IQxvDSTreeInfo> m_pPeriodsTree;
  QxComPtr<IQxvDSPeriods> m_pPeriods;
  QxComPtr<IQxvDSYears> m_pYears;
  LONG m_lCurrentMemberID = -1;
  QxCriticalSection m_cs{QxLockRank::Object};
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
};
