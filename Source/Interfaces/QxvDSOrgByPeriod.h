// QxvDSOrgByPeriod.h - the organisation by period: the entity hierarchy that
// holds in one scenario, year and period. Scenario, year and period come first
// in every call; ID lists are VARIANTs of VT_I4 arrays, VT_EMPTY when none.
#pragma once

#include "QxSiblingPlaceholders.h"

// The host's organisation-by-period object.
struct IQxvDSOrgByPeriod : IDispatch {
  // ORDER: vtable slots are fixed (IUnknown 0-2, IDispatch 3-6, own methods from 7);
  // never reorder or insert. Placeholders keep the places of operations nobody calls.
  // slot 7. Every entity of the organisation.
  virtual HRESULT GetMembers(LONG lScenario, LONG lYear, LONG lPeriod, VARIANT* pvarIDs) = 0;
  QX_PLACEHOLDER_SLOT(8)
  QX_PLACEHOLDER_SLOT(9)
  QX_PLACEHOLDER_SLOT(10)
  // slot 11
  virtual HRESULT GetAncestors(LONG lScenario, LONG lYear, LONG lPeriod, LONG lTop, LONG lFlag, VARIANT* pvarIDs) = 0;
  // slot 12. Base entities below an entity (itself when it has no children); VT_EMPTY when none.
  virtual HRESULT GetBaseMembers(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lFlag,
                                 VARIANT* pvarIDs) = 0;
  // slot 13
  virtual HRESULT GetDescendants(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lFlag,
                                 VARIANT* pvarIDs) = 0;
  // slot 14
  virtual HRESULT GetNumDescendants(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG* plCount) = 0;
  // slot 15. Children in hierarchy order.
  virtual HRESULT GetChildren(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, VARIANT* pvarIDs) = 0;
  // slot 16
  virtual HRESULT GetParents(LONG lScenario, LONG lYear, LONG lPeriod, LONG lTop, VARIANT* pvarIDs) = 0;
  QX_PLACEHOLDER_SLOT(17)
  QX_PLACEHOLDER_SLOT(18)
  QX_PLACEHOLDER_SLOT(19)
  // slot 20
  virtual HRESULT GetNumBase(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lFlag, LONG* plCount) = 0;
  // slot 21
  virtual HRESULT GetNumChildren(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG* plCount) = 0;
  QX_PLACEHOLDER_SLOT(22)
  // slot 23. TRUE: not a base entity in that period.
  virtual HRESULT HasChildren(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, VARIANT_BOOL* pvbHasChildren) = 0;
  // slot 24
  virtual HRESULT IsChild(LONG lScenario, LONG lYear, LONG lPeriod, LONG lMember, LONG lParent,
                          VARIANT_BOOL* pvbIsChild) = 0;
  // slot 25. lParent -1: whether the entity belongs to the organisation at all.
  virtual HRESULT IsDescendant(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent,
                               VARIANT_BOOL* pvbIsDescendant) = 0;
};
QX_DECLARE_IID(IQxvDSOrgByPeriod, "338F3D63-F7B3-4FDD-B6F8-58B90092CD42")
