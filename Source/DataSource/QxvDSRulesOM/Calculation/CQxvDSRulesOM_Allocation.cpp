// CQxvDSRulesOM_Allocation.cpp - the Allocate routine's two functions.
//
// QX.Alloc spreads one source cell over the base entities of an entity set
// ("[Base]" of the destination's entity, or a member list): each target
// receives source x factor, the factor evaluated with that entity as the
// current one and value member 14, and the plug cell receives the source
// value with the sign of its account class. QX.DistributeBase runs one
// statement of a rule once per base entity of a parent, each as QX.Exp with
// that base entity as the current one.
//
// Both write other entities' cells. The host's cubes hold the cells of its
// own data unit only, so everything goes to the data buffer (QX.Alloc's
// records unrounded and without a status); without a buffer nothing is
// written. Writes made before a failure stay: there is no undo, which is why
// QX.Alloc checks its plug before it writes its first target.
#include <cmath>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "QxScopedVariant.h"
#include "QxStringUtils.h"
#include "QxTokenizer.h"
#include "Dimensions/QxvRulesOMList.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

HRESULT WriteAllocationPlug(CQxvDSRulesOM& self, BSTR bstrSourcePOV, BSTR bstrPlugPOV, DOUBLE dSourceValue,
                            BYTE bWrite);
HRESULT AccountTypeNotIn1To2(CQxvDSRulesOM& self, LONG lAccount, BYTE* pbResult);

// The relative value member of the entity's own currency: what each target receives.
constexpr LONG kAllocationValueMember = 14;

void Check(HRESULT hr, LONG whereLine = __builtin_LINE()) { QxPassOnFailure(hr, kQxSourceFile, whereLine); }

}  // namespace

HRESULT CQxvDSRulesOM::DistributeBase(BSTR bstrEntity, BSTR bstrDestination, BSTR bstrSourceExpression) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  const LONG savedEntity = m_lEntity;
  const BYTE savedBufferOnly = m_bStatementsToDataBufferOnly;
  const HRESULT result = QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    if (m_lValidationMode == 0 && m_lRulesFunction != QXV_RF_ALLOCATE)
      QX_RAISE(QXV_E_WRONG_RULES_FUNCTION, u"");

    const std::u16string destination =
        bstrDestination ? std::u16string(bstrDestination, SysStringLen(bstrDestination)) : u"";
    const std::u16string source =
        bstrSourceExpression ? std::u16string(bstrSourceExpression, SysStringLen(bstrSourceExpression)) : u"";
    // One generated statement through Exp: the destination, the entity item, "=" and the source, no blanks added.
    const auto run = [&](const std::u16string& entityItem) {
      const std::u16string statement = destination + entityItem + u"=" + source;
      BSTR text = SysAllocStringLen(statement.data(), static_cast<UINT>(statement.size()));
      if (!text) QX_RAISE(QXV_E_OUTOFMEMORY, u"");
      const HRESULT hr = Exp(text);
      SysFreeString(text);
      Check(hr);
    };

    // The entity as passed, not trimmed.
    const std::u16string entityText = bstrEntity ? std::u16string(bstrEntity, SysStringLen(bstrEntity)) : u"";
    LONG entity = -1;
    if (entityText.empty()) {
      entity = m_lEntity;
      // A validation has no data unit, so no entity whose base entities a run would take: nothing is
      // distributed, but the statement is checked once as written.
      if (entity == -1 && m_lValidationMode != 0) return run(u"");
    } else if (!QxEqualsNoCase(entityText, u"ALL")) {
      Check(m_pEntitiesTree->GetItemID(bstrEntity, &entity));
    }
    if (entity == -1) QX_RAISE(QXV_E_BAD_ENTITY, entityText.c_str());

    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    Check(m_pOrgByPeriod->HasChildren(m_lScenario, m_lYear, m_lPeriod, entity, &hasChildren));
    if (hasChildren != VARIANT_TRUE) return;

    QxScopedVariant members;
    Check(m_pOrgByPeriod->GetBaseMembers(m_lScenario, m_lYear, m_lPeriod, entity, 0, members.Put()));
    std::vector<LONG> base;
    if (members.Get().vt != (VT_ARRAY | VT_I4) || !QxvReadListIDs(members.Get(), &base))
      QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    // Another entity's cells never go into the host's cubes.
    if (m_lValidationMode == 0 && !m_pMDDataBuffer) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, u"");

    m_bStatementsToDataBufferOnly = TRUE;
    for (const LONG id : base) {
      CQxScopedBSTR label;
      Check(m_pEntitiesTree->GetItemLabel(id, label.Put()));
      std::u16string item = u".E#";
      item.append(label.Get() ? label.Get() : u"", SysStringLen(label.Get()));
      m_lEntity = id;
      run(item);
    }
  });
  m_lEntity = savedEntity;
  m_bStatementsToDataBufferOnly = savedBufferOnly;
  return result;
}

// ---- QX.Alloc -----------------------------------------------------------------------------

namespace {

// An argument with every tab removed and the blanks, tabs and line feeds around it cut.
CWideString Cleaned(BSTR bstrText) {
  CWideString text(bstrText);
  text.Remove(u'\t');
  QxTrimBlanks(text);
  return text;
}

void CopyDetails(const LONG (&id)[13], CMDArrayIndex<6>& key) {
  for (USHORT i = 0; i < 6; ++i) key.SetAt(i, id[kA + i]);
}

// *pbResult FALSE for the account type codes 1 and 2, TRUE for every other.
HRESULT AccountTypeNotIn1To2(CQxvDSRulesOM& self, LONG lAccount, BYTE* pbResult) {
  if (!pbResult) return E_INVALIDARG;
  *pbResult = FALSE;
  return QxRunMethod(self.m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    SHORT type = -1;
    Check(self.m_pAccounts->GetAccountType(lAccount, &type));
    *pbResult = type != 1 && type != 2;
  });
}

}  // namespace

HRESULT CQxvDSRulesOM::EvaluateScalarExpression(const OLECHAR* pszExpression, DOUBLE* pdValue) {
  if (!m_bInitialized) return E_UNEXPECTED;
  if (!pdValue) return E_INVALIDARG;
  *pdValue = 0.0;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    const CWideString expression(pszExpression ? pszExpression : u"");
    // A value beyond the doubles makes no factor: its infinity would come back
    // from "%f" as no number, or be divided down into a finite one.
    const auto refuseBeyondRange = [&](DOUBLE value) {
      if (!std::isfinite(value)) QX_RAISE(E_INVALIDARG, expression.c_str());
    };
    CWideString rest(expression);  // the tokenizer consumes its text
    CStringArray tokens;
    CByteArray kinds;
    Check(QxParseExpression(rest, tokens, kinds, nullptr, TRUE, FALSE));

    size_t operators = 0, operands = 0;
    for (size_t i = 0; i < kinds.size(); ++i) {
      switch (kinds[i]) {
        case QXV_TOKEN_OPERATOR:
          ++operators;
          break;
        case QXV_TOKEN_FUNCTION: {
          DOUBLE value = 0.0;
          Check(EvaluateEmbeddedFunction(tokens[i].c_str(), &value));
          refuseBeyondRange(value);
          FormatEmbeddedValue(value, tokens[i]);
          kinds[i] = QXV_TOKEN_NUMBER;
          ++operands;
          break;
        }
        case QXV_TOKEN_POV:
        case QXV_TOKEN_NUMBER:
          ++operands;
          break;
        default:
          break;
      }
    }
    if (operators + 1 != operands) QX_RAISE(QXV_E_OPERAND_COUNT, expression.c_str());

    // A number token as the locale writes it, or a cell, which counts 0.0 without data.
    const auto valueOf = [&](size_t i) -> DOUBLE {
      if (kinds[i] == QXV_TOKEN_NUMBER) return ReadNumberLiteral(tokens[i].c_str(), tokens[i].c_str());
      DOUBLE value = 0.0;
      VARIANT_BOOL noData = VARIANT_FALSE, realData = VARIANT_FALSE;
      Check(ReadCell(tokens[i], &value, &noData, &realData));
      return noData ? 0.0 : value;
    };
    if (operators == 0) {
      *pdValue = valueOf(0);
      return;
    }

    // Left to right in postfix order; each result but the last goes on as a
    // number token with six decimals, as the embedded values do.
    DOUBLE result = 0.0;
    for (size_t n = 0; n < operators; ++n) {
      size_t op = 0;
      while (kinds[op] != QXV_TOKEN_OPERATOR) ++op;
      if (op < 2) QX_RAISE(QXV_E_BAD_OPERAND, u"");
      for (size_t i = op - 2; i < op; ++i)
        if (kinds[i] != QXV_TOKEN_POV && kinds[i] != QXV_TOKEN_NUMBER) QX_RAISE(QXV_E_BAD_OPERAND, u"");
      const DOUBLE left = valueOf(op - 2), right = valueOf(op - 1);
      const std::u16string& symbol = tokens[op].Str();
      if (symbol == u"*")
        result = left * right;
      else if (symbol == u"+")
        result = left + right;
      else if (symbol == u"-")
        result = left - right;
      else if (symbol == u"/")
        result = left == 0.0 || right == 0.0 ? 0.0 : left / right;
      else
        QX_RAISE(QXV_E_BAD_OPERAND, u"");
      refuseBeyondRange(result);
      if (n + 1 == operators) break;
      FormatEmbeddedValue(result, tokens[op - 2]);
      kinds[op - 2] = QXV_TOKEN_NUMBER;
      tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(op - 1), tokens.begin() + static_cast<std::ptrdiff_t>(op + 1));
      kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(op - 1), kinds.begin() + static_cast<std::ptrdiff_t>(op + 1));
    }
    *pdValue = result;
  });
}

namespace {

// The plug of an allocation: the plug POV (the current data unit where it
// names none; outside validation it must lie in it) with its detail key
// completed, receiving the source value, negated when the source and plug
// accounts fall in the same class of AccountTypeNotIn1To2. Nothing for an
// empty plug or a parent entity. 0x80042876 outside Allocate in every
// validation mode, 0x8004282A for a plug outside the data unit or not
// completable, 0x80042800 without a data buffer. Without bWrite, or in
// validation mode, it checks and writes nothing.
HRESULT WriteAllocationPlug(CQxvDSRulesOM& self, BSTR bstrSourcePOV, BSTR bstrPlugPOV, DOUBLE dSourceValue,
                            BYTE bWrite) {
  if (!self.m_bInitialized) return E_UNEXPECTED;
  return QxRunMethod(self.m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) {
    // Not even the rule-file check lifts this: the plug is written under Allocate only.
    if (self.m_lRulesFunction != QXV_RF_ALLOCATE) QX_RAISE(QXV_E_WRONG_RULES_FUNCTION, u"");
    if (SysStringLen(bstrPlugPOV) == 0) return;

    const CWideString plugText(bstrPlugPOV);
    CWideString pov(plugText);
    LONG plug[13];
    Check(self.ParsePOV(pov, TRUE, plug));
    if (self.m_lValidationMode == 0 && !self.IsInCurrentDataUnit(plug))
      QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, plugText.c_str());
    CMDArrayIndex<6> key;
    CopyDetails(plug, key);
    if (FAILED(self.CompleteDestinationKey(key))) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, plugText.c_str());

    pov = bstrSourcePOV;
    LONG source[13];
    Check(self.ParsePOV(pov, TRUE, source));
    // A rule-file check has no data unit to name the plug's entity: nothing to ask then.
    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    if (self.m_lValidationMode == 0 || plug[kE] != kQxvNoMember)
      Check(self.m_pEntitiesTree->HasChildren(plug[kE], &hasChildren));
    if (hasChildren == VARIANT_TRUE) return;

    // Within one account class the plug offsets the source; across the classes it repeats it.
    BYTE sourceClass = FALSE, plugClass = FALSE;
    Check(AccountTypeNotIn1To2(self, source[kA], &sourceClass));
    Check(AccountTypeNotIn1To2(self, plug[kA], &plugClass));
    const DOUBLE amount = sourceClass == plugClass ? 0.0 - dSourceValue : dSourceValue;
    if (!bWrite || self.m_lValidationMode != 0) return;
    if (!self.m_pMDDataBuffer) QX_RAISE(QXV_E_UNEXPECTED, u"");
    // The amount is the source's, which QX.Alloc has found finite.
    Check(self.m_pMDDataBuffer->SetDataNoCount(plug[kS], plug[kY], plug[kP], plug[kW], plug[kE], plug[kPar], plug[kV],
                                               key.GetAt(0), key.GetAt(1), key.GetAt(2), key.GetAt(3), key.GetAt(4),
                                               key.GetAt(5), amount, VARIANT_FALSE));
  });
}

}  // namespace

HRESULT CQxvDSRulesOM::Alloc(BSTR bstrSourcePOV, BSTR bstrDestinationPOV, BSTR bstrEntityList, BSTR bstrAllocExp,
                             BSTR bstrPlugPOV) {
  QxCriticalSectionLock lock(m_csObject);
  if (!m_bInitialized) return E_UNEXPECTED;
  const LONG savedEntity = m_lEntity, savedValue = m_lValue;
  // The destination is the message of a report (the cell reads inside change
  // the running-call text); copied under the catch ladder, as the copy may fail.
  CWideString destination;
  const QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, &destination.Str());
  const HRESULT result = QxRunMethod(m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    destination = Cleaned(bstrDestinationPOV);
    if (m_lValidationMode == 0 && m_lRulesFunction != QXV_RF_ALLOCATE)
      QX_RAISE(QXV_E_WRONG_RULES_FUNCTION, u"");
    if (Cleaned(bstrSourcePOV).IsEmpty()) QX_RAISE(QXV_E_ALLOC_SOURCE, u"");
    if (destination.IsEmpty()) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, u"");

    // The destination's entity only names whose base entities "[Base]" means.
    CWideString pov(destination);
    LONG dest[13];
    Check(ParsePOV(pov, TRUE, dest));
    if (m_lValidationMode == 0 && !IsInCurrentDataUnit(dest, true))
      QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, destination.c_str());
    CMDArrayIndex<6> key;
    CopyDetails(dest, key);
    if (FAILED(CompleteDestinationKey(key))) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, destination.c_str());

    DOUBLE source = 0.0;
    VARIANT_BOOL noData = VARIANT_FALSE, realData = VARIANT_FALSE;
    Check(ReadCell(CWideString(bstrSourcePOV), &source, &noData, &realData));
    if (noData) source = 0.0;
    // A source that is no number is refused before anything is written; only
    // a factor times the source that overflows is found at its target.
    RefuseNonFiniteAmount(source);
    const bool hasExpression = !Cleaned(bstrAllocExp).IsEmpty();
    // Every check of the plug before the first target is written: a plug
    // refused after the targets would leave half an allocation behind.
    Check(WriteAllocationPlug(*this, bstrSourcePOV, bstrPlugPOV, source, FALSE));

    const CWideString entityList = Cleaned(bstrEntityList);
    QxvListWork work;
    if (entityList.CompareNoCase(u"[Base]") == 0) {
      CQxScopedBSTR label;
      const HRESULT hr = m_pEntitiesTree->GetItemLabel(dest[kE], label.Put());
      SetAllocEntityContext(entityList.c_str(), label.Get() ? label.Get() : u"");
      Check(hr);
      Check(m_pOrgByPeriod->GetBaseMembers(dest[kS], dest[kY], dest[kP], dest[kE], -1, &work.ids));
    } else {
      SetAllocEntityContext(entityList.c_str(), nullptr);
      // The cleaned name, as QX.ENTITY.SUM reads it: " Regions" names the list Regions.
      QxvListTop top;
      top.scenario = m_lScenario;
      top.year = m_lYear;
      top.period = m_lPeriod;
      top.entity = m_lEntity;
      QxvListFromService(m_pIUnkMemberList, kQxvEntityDimension, entityList, true, top, work, kQxSourceFile,
                         __LINE__);
    }
    std::vector<LONG> targets;
    if (!QxvReadListIDs(work.ids, &targets)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");

    for (const LONG target : targets) {
      VARIANT_BOOL hasChildren = VARIANT_FALSE;
      Check(m_pEntitiesTree->HasChildren(target, &hasChildren));
      if (hasChildren == VARIANT_TRUE) continue;
      // The factor's cells and sums are read in the target entity's own currency.
      m_lEntity = target;
      m_lValue = kAllocationValueMember;
      DOUBLE amount = 0.0;
      if (hasExpression && (m_lValidationMode != 0 || source != 0.0)) {
        DOUBLE factor = 0.0;
        Check(EvaluateScalarExpression(bstrAllocExp ? bstrAllocExp : u"", &factor));
        amount = factor * source;
      }
      if (m_lValidationMode != 0) continue;
      if (!m_pMDDataBuffer) QX_RAISE(QXV_E_UNEXPECTED, u"");
      RefuseNonFiniteAmount(amount);
      Check(m_pMDDataBuffer->SetDataNoCount(m_lScenario, m_lYear, m_lPeriod, m_lDefaultView, target, m_lParent,
                                            kAllocationValueMember, key.GetAt(0), key.GetAt(1), key.GetAt(2),
                                            key.GetAt(3), key.GetAt(4), key.GetAt(5), amount, VARIANT_FALSE));
    }
    m_lEntity = savedEntity;
    m_lValue = savedValue;
    Check(WriteAllocationPlug(*this, bstrSourcePOV, bstrPlugPOV, source, TRUE));
  });
  m_lEntity = savedEntity;
  m_lValue = savedValue;
  ClearAllocEntityContext();
  // The factor's cell reads give their caches back as they go; a cache one
  // of them could not empty is tried again here, and fails the allocation.
  const HRESULT released = ReleaseAllDataCaches();  // reports its own failure
  return FAILED(result) ? result : FAILED(released) ? released : result;
}
