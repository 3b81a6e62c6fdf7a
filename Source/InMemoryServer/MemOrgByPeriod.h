// MemOrgByPeriod.h - the in-memory organisation by period (IQxvDSOrgByPeriod).
//
// The organisation of (scenario, year, period) is the entity tree with only
// the links that hold then (CMemApplication::OrgRules); an entity that no
// holding link reaches from a top entity is not in it. Counts and lists follow
// the entity tree's rules (MemDimensions.h); the flags are not read. Unknown
// scenarios, years, periods or entities answer E_INVALIDARG. Only reads the model.
#pragma once

#include <memory>

#include "MemFaults.h"
#include "MemModel.h"
#include "QxvDSOrgByPeriod.h"

class CMemOrgByPeriod : public CMemDual<IQxvDSOrgByPeriod> {
 public:
  explicit CMemOrgByPeriod(std::shared_ptr<CMemApplication> app) : m_app(std::move(app)) {}
  CMemOrgByPeriod(const CMemOrgByPeriod&) = delete;
  CMemOrgByPeriod& operator=(const CMemOrgByPeriod&) = delete;
  QX_BEGIN_INTERFACE_TABLE(CMemOrgByPeriod)
  QX_INTERFACE(IQxvDSOrgByPeriod)
  QX_INTERFACE_VIA(IDispatch, IQxvDSOrgByPeriod)
  QX_END_INTERFACE_TABLE()

  HRESULT GetMembers(LONG lScenario, LONG lYear, LONG lPeriod, VARIANT* pvarIDs) override;
  HRESULT GetAncestors(LONG lScenario, LONG lYear, LONG lPeriod, LONG lTop, LONG lFlag, VARIANT* pvarIDs) override;
  HRESULT GetBaseMembers(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lFlag, VARIANT* pvarIDs) override;
  HRESULT GetDescendants(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, LONG lFlag, VARIANT* pvarIDs) override;
  HRESULT GetNumDescendants(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG* plCount) override;
  HRESULT GetChildren(LONG lScenario, LONG lYear, LONG lPeriod, LONG lParent, VARIANT* pvarIDs) override;
  HRESULT GetParents(LONG lScenario, LONG lYear, LONG lPeriod, LONG lTop, VARIANT* pvarIDs) override;
  HRESULT GetNumBase(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lFlag, LONG* plCount) override;
  HRESULT GetNumChildren(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG* plCount) override;
  HRESULT HasChildren(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, VARIANT_BOOL* pvbHasChildren) override;
  HRESULT IsChild(LONG lScenario, LONG lYear, LONG lPeriod, LONG lMember, LONG lParent,
                  VARIANT_BOOL* pvbIsChild) override;
  HRESULT IsDescendant(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent,
                       VARIANT_BOOL* pvbIsDescendant) override;

 private:
  // The organisation of one period: the entity tree and a filter of its links.
  struct Org {
    const CMemDimension* entities = nullptr;
    QxMemLinkFilter holds;
    std::vector<LONG> members;
    bool Has(LONG e) const;
    // -1 (every entity) or an entity of the tree: what tops and parents may name.
    bool WholeOrMember(LONG e) const { return e == -1 || entities->Has(e); }
    // Base entities below e (itself when it is one); -1: every base entity of the organisation.
    std::vector<LONG> BaseMembers(LONG e) const;
  };
  // False for an unknown scenario, year or period.
  bool Open(LONG s, LONG y, LONG p, Org* org) const;

  std::shared_ptr<CMemApplication> m_app;
};
