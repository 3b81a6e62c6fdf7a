// CQxvRulesOMYears.h - QX.Year: the dimension object of the Year dimension (ID 1).
//
// One instance per rules object, made by the rules object's Initialize, which
// holds the one reference the component keeps and releases it at its reset.
// Script methods and GetMemberID take m_cs (re-entrant); the other non-COM
// members, the relative-year resolver among them, take no lock: the POV
// parser calls them while holding the rules object's lock. The rules object writes m_lCurrentMemberID (the data
// unit's year), m_lValidationMode and m_pIUnkErrorHandler directly: one
// thread drives a rules object together with its dimension objects.
#pragma once

#include "Dimensions/CQxvRulesOMDimension.h"

class CQxvRulesOMYears : public QxDispatchImpl<IQxvRulesOMYears>, public ISupportErrorInfo {
 public:
  CQxvRulesOMYears();
  virtual ~CQxvRulesOMYears();
  CQxvRulesOMYears(const CQxvRulesOMYears&) = delete;
  CQxvRulesOMYears& operator=(const CQxvRulesOMYears&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMYears)
  QX_INTERFACE(IQxvRulesOMYears)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMYears)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo: S_OK for IQxvRulesOMYears only.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- non-COM members ----
  // Acquires the year tree and the year range. Null metadata: E_POINTER. A
  // failure is reported and leaves the object uninitialised.
  HRESULT Initialize(IQxvDSMetadata* pMetadata);
  // Forgets everything Initialize acquired and every member, pointer and mode
  // written since, so a script that still holds the object gets E_UNEXPECTED.
  void Uninitialize();
  // Label to ID; no special labels. A label the dimension does not have fails
  // with QXV_E_BAD_VALUE, reported only when the lookup call itself failed
  // outside validation (the POV parser then tries the relative keywords).
  HRESULT GetMemberID(std::u16string_view label, LONG* plID);
  HRESULT GetMemberLabel(LONG lID, BSTR* pbstrLabel);

  // Resolves a relative year item: "FIRST", "LAST", "CUR", "NEXT" or "PRIOR"
  // (whole words, ASCII case ignored), an offset with its sign ("+2", "-1",
  // the integer part of a number in the current format), or a keyword with
  // an offset, relative to lBaseYear. strYear loses its blanks and tabs, on
  // every path. *plYear is the year, or -5 when it lies outside the
  // application's first to last year. Not initialised: E_UNEXPECTED; null
  // plYear: E_POINTER (no report). Every other failure is reported once here
  // with the text as parameter and returned: QXV_E_BAD_YEAR for an
  // unreadable year range, an unknown keyword, an offset that is no number,
  // an empty text, or a keyword or offset part longer than 199 characters; a
  // failing number scan is reported as 0x80042800 and its HRESULT returned.
  // After a failure *plYear holds the base year and is not to be used.
  HRESULT ResolveRelativeYear(CWideString& strYear, LONG lBaseYear, LONG* plYear);

  // ---- IQxvRulesOMYears ----
  HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) override;
  HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) override;
  HRESULT IsFirst(VARIANT_BOOL* pbIsFirst) override;
  HRESULT IsLast(VARIANT_BOOL* pbIsLast) override;
  HRESULT ID(LONG* plItemID) override;
  HRESULT Member(BSTR* pbstrMember) override;

  // ---- state, in field order ----
  BOOL m_bInitialized = 0;
  LONG m_lValidationMode = 0;
  QxComPtr<IQxvDSTreeInfo> m_pYearsTree;
  QxComPtr<IQxvDSYears> m_pYears;
  LONG m_lCurrentMemberID = -1;
  QxCriticalSection m_cs{QxLockRank::Object};
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
};
