// CQxvDSRulesOM_Allocation.cpp - QX.DistributeBase: one statement of a rule
// run once per base entity of a parent, each as QX.Exp with that base entity
// as the current one.
//
// Every generated statement writes another entity's cells. The host's cubes
// hold the cells of its own data unit only, so they go to the data buffer,
// as QX.Clear's do when a statement names its data unit; without a buffer
// nothing is distributed. Statements run before a failing one keep their
// writes: there is no undo.
#include <string>
#include <vector>

#include "CQxvDSRulesOM.h"
#include "QxScopedVariant.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

void Check(HRESULT hr) {
  if (FAILED(hr)) QX_PASS_ON(hr);
}

// The IDs of a readable VT_I4 array, in the order received.
void ReadEntityIDs(const VARIANT& var, std::vector<LONG>& ids) {
  ids.clear();
  CQxSafeArray array;
  LONG lower = 0, upper = -1, count = 0;
  if (var.vt != (VT_ARRAY | VT_I4) || !array.Attach(var, lower, upper, count)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  array.Detach();  // the VARIANT owns the array
  for (LONG i = lower; i <= upper; ++i) {
    LONG id = -1;
    if (FAILED(QxSafeArrayGetElement(var.parray, i, &id))) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    ids.push_back(id);
  }
}

bool IsAll(const std::u16string& text) {
  if (text.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i)
    if ((text[i] | 0x20) != u"all"[i]) return false;
  return true;
}

}  // namespace

HRESULT CQxvDSRulesOM::DistributeBase(BSTR bstrEntity, BSTR bstrDestination, BSTR bstrSourceExpression) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  const LONG savedEntity = m_lEntity;
  const BYTE savedBufferOnly = m_bStatementsToDataBufferOnly;
  const HRESULT result = QxRunMethod(m_pIUnkErrorHandler, QX_METHOD_SHAPE(), [&](HRESULT&) {
    if (m_lValidationMode == 0 && m_lRulesFunction != QXV_RF_ALLOCATE)
      QX_RAISE(QXV_E_WRONG_RULES_FUNCTION, u"");

    // The entity as passed, not trimmed.
    const std::u16string entityText = bstrEntity ? std::u16string(bstrEntity, SysStringLen(bstrEntity)) : u"";
    LONG entity = -1;
    if (entityText.empty()) {
      // A validation has no data unit, so no entity whose base entities a run would take: unchecked.
      if (m_lValidationMode != 0 && m_lEntity == -1) return;
      entity = m_lEntity;
    } else if (!IsAll(entityText)) {
      Check(m_pEntitiesTree->GetItemID(bstrEntity, &entity));
    }
    if (entity == -1) QX_RAISE(QXV_E_BAD_ENTITY, entityText.c_str());

    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    Check(m_pOrgByPeriod->HasChildren(m_lScenario, m_lYear, m_lPeriod, entity, &hasChildren));
    if (hasChildren != VARIANT_TRUE) return;

    QxScopedVariant members;
    Check(m_pOrgByPeriod->GetBaseMembers(m_lScenario, m_lYear, m_lPeriod, entity, 0, members.Put()));
    std::vector<LONG> base;
    ReadEntityIDs(members.Get(), base);
    // Another entity's cells never go into the host's cubes.
    if (m_lValidationMode == 0 && !m_pMDDataBuffer) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, u"");

    const std::u16string destination =
        bstrDestination ? std::u16string(bstrDestination, SysStringLen(bstrDestination)) : u"";
    const std::u16string source =
        bstrSourceExpression ? std::u16string(bstrSourceExpression, SysStringLen(bstrSourceExpression)) : u"";
    m_bStatementsToDataBufferOnly = TRUE;
    for (const LONG id : base) {
      BSTR label = nullptr;
      Check(m_pEntitiesTree->GetItemLabel(id, &label));
      std::u16string statement = destination + u".E#";
      statement.append(label ? label : u"", label ? SysStringLen(label) : 0);
      SysFreeString(label);
      statement += u"=";
      statement += source;
      BSTR text = SysAllocStringLen(statement.data(), static_cast<UINT>(statement.size()));
      if (!text) QX_RAISE(QXV_E_OUTOFMEMORY, u"");
      m_lEntity = id;
      const HRESULT hr = Exp(text);
      SysFreeString(text);
      m_lEntity = savedEntity;
      Check(hr);
    }
  });
  m_lEntity = savedEntity;
  m_bStatementsToDataBufferOnly = savedBufferOnly;
  return result;
}
