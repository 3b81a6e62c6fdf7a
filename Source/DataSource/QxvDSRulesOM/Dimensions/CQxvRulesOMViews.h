// CQxvRulesOMViews.h - QX.View: the dimension object of the View dimension (ID 3).
//
// One instance per rules object, made by the rules object's Initialize, which
// holds the one reference the component keeps and releases it at its reset.
// Script methods take m_cs for their whole run; the non-COM members take no
// lock. The rules object writes m_lValidationMode and m_pIUnkErrorHandler
// directly, and may write the view of the data unit into m_lCurrentMemberID
// (-1, no view, until it does): one thread drives a rules object together
// with its dimension objects.
#pragma once

#include "Dimensions/CQxvRulesOMDimension.h"

class CQxvRulesOMViews : public QxDispatchImpl<IQxvRulesOMViews>, public ISupportErrorInfo {
 public:
  CQxvRulesOMViews();
  virtual ~CQxvRulesOMViews();
  CQxvRulesOMViews(const CQxvRulesOMViews&) = delete;
  CQxvRulesOMViews& operator=(const CQxvRulesOMViews&) = delete;

  QX_BEGIN_INTERFACE_TABLE(CQxvRulesOMViews)
  QX_INTERFACE(IQxvRulesOMViews)
  QX_INTERFACE(ISupportErrorInfo)
  QX_INTERFACE_VIA(IDispatch, IQxvRulesOMViews)
  QX_END_INTERFACE_TABLE()

  // ISupportErrorInfo: S_OK for IQxvRulesOMViews only.
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- non-COM members ----
  // Acquires the view tree. Null metadata: E_POINTER. A failure is reported
  // and leaves the object uninitialised.
  HRESULT Initialize(IQxvDSMetadata* pMetadata);
  // Forgets everything Initialize acquired and every member, pointer and mode
  // written since, so a script that still holds the object gets E_UNEXPECTED.
  void Uninitialize();
  // Label to ID: "", "NONE" 0, "ALL" -2, "ANYONE" -3 where the dimension has no
  // such label; otherwise QXV_E_BAD_VALUE with the label, reported.
  HRESULT GetMemberID(std::u16string_view label, LONG* plID);
  HRESULT GetMemberLabel(LONG lID, BSTR* pbstrLabel);

  // ---- IQxvRulesOMViews ----
  HRESULT IDFromMember(BSTR bstrMember, LONG* plItemID) override;
  HRESULT MemberFromID(LONG lItemID, BSTR* pbstrMember) override;
  // The label of m_lCurrentMemberID; the empty text while no view is set.
  HRESULT Member(BSTR* pbstrMember) override;

  // ---- state, in field order ----
  BOOL m_bInitialized = 0;
  LONG m_lValidationMode = 0;
  LONG m_lCurrentMemberID = -1;
  QxComPtr<IQxvDSTreeInfo> m_pViewsTree;
  QxCriticalSection m_cs{QxLockRank::Object};
  IUnknown* m_pIUnkErrorHandler = nullptr;  // no reference
};
