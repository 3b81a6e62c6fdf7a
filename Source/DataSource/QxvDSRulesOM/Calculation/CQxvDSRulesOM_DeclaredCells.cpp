// CQxvDSRulesOM_DeclaredCells.cpp - the routines that write no data but name
// cells to the host: QX.NoInput, QX.Input, QX.Dynamic and QX.SupportsTran,
// with the host's read-back and clear of each list.
//
// Each declaring call checks its argument and appends one row to its list
// (CQxvDeclaredCellList); the rules object never interprets a row. QX.NoInput,
// QX.Input and QX.Dynamic empty their whole list on any failure, so that the
// host never reads half a routine's cells; QX.SupportsTran empties its list
// only when the append itself fails. Only the host's clear methods empty a
// list otherwise (the validation transaction cells excepted, which the
// rules-validation run and the reset empty). Everything runs under m_csObject.
#include "RulesObject/CQxvDSRulesOM.h"

#include "Validation/CQxvDSRulesOMValidateVBScript.h"
#include "QxTokenizer.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

HRESULT DeclareCell(CQxvDSRulesOM& self, BSTR bstrPOV, LONG lRoutine, CQxvDeclaredCellList list);
HRESULT ReadBackDeclaredCells(CQxvDSRulesOM& self, CQxvDeclaredCellList list, VARIANT* const* out);
HRESULT ClearDeclaredCells(CQxvDSRulesOM& self, CQxvDeclaredCellList list);
void ParseDeclaredPOV(CQxvDSRulesOM& self, const std::u16string& pov, LONG (&id)[13]);

constexpr LONG kOpen = kQxvAllMembers;
constexpr LONG kUnset = -1;

// The frame of every declaring call, under the object lock: refused before
// Initialize (unreported); outside validation only under lRoutine; the
// argument as passed (a zero inside included) is the running call's text
// and the message of every report, and "" again afterwards. The body gets
// the argument and names, once it has chosen one, the list that a failure
// empties (*ppEmptyOnFailure; set beforehand when any failure empties it).
template <class Body>
HRESULT RunDeclaringCall(CQxvDSRulesOM& rules, BSTR bstrArgument, LONG lRoutine,
                         CQxvDeclaredCellList* pEmptyOnFailure, Body&& body) {
  QxCriticalSectionLock lock(rules.m_csObject);
  if (!rules.m_bInitialized) return E_UNEXPECTED;
  std::u16string argument;  // copied under the catch ladder: the copy may fail
  const QxCatchLadder ladder = QX_CATCH_LADDER(false, QXV_E_UNEXPECTED, &argument);
  const HRESULT result = QxRunMethod(rules.m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    if (bstrArgument) argument.assign(bstrArgument, SysStringLen(bstrArgument));
    if (rules.m_lValidationMode == QXV_VALIDATION_OFF && rules.m_lRulesFunction != lRoutine)
      QX_RAISE(QXV_E_WRONG_RULES_FUNCTION, u"");
    rules.m_strInputParametersForErrorLogging = CWideString(argument);
    body(argument, pEmptyOnFailure);
  });
  rules.m_strInputParametersForErrorLogging.Empty();
  if (FAILED(result) && pEmptyOnFailure) pEmptyOnFailure->Empty();
  return result;
}

// A declared cell's POV into thirteen IDs in POV order: the data unit not
// filled in (scenario to value -2 unless named), relative years and
// periods resolved, no POV cache. Raises the parser's failure (0, 0).
void ParseDeclaredPOV(CQxvDSRulesOM& self, const std::u16string& pov, LONG (&id)[13]) {
  for (LONG& v : id) v = kOpen;
  CWideString text(pov);  // the parser trims its text in place
  const HRESULT hr =
      self.GetIDsFromPOVString(text, FALSE, &id[kS], &id[kY], &id[kP], &id[kW], &id[kE], &id[kPar], &id[kV], &id[kA],
                               &id[kI], &id[kC1], &id[kC2], &id[kC3], &id[kC4], FALSE, FALSE);
  if (FAILED(hr)) QX_PASS_ON(hr);
}

}  // namespace

// ---- QX.NoInput and QX.Input ---------------------------------------------------

HRESULT CQxvDSRulesOM::NoInput(BSTR bstrPOV) {
  return DeclareCell(*this, bstrPOV, QXV_RF_NOINPUT, CalculatedCellList());
}

HRESULT CQxvDSRulesOM::Input(BSTR bstrPOV) { return DeclareCell(*this, bstrPOV, QXV_RF_INPUT, InputCellList()); }

namespace {

// QX.NoInput and QX.Input: outside validation only under lRoutine; the POV
// parsed with nothing of the data unit filled in (-2 where it names
// nothing); in validation mode the parse is the whole check. Every failure
// is reported with the POV as message and empties the whole list.
HRESULT DeclareCell(CQxvDSRulesOM& self, BSTR bstrPOV, LONG lRoutine, CQxvDeclaredCellList list) {
  return RunDeclaringCall(self, bstrPOV, lRoutine, &list, [&](const std::u16string& pov, CQxvDeclaredCellList*) {
    LONG id[13];
    ParseDeclaredPOV(self, pov, id);
    if (self.m_lValidationMode != QXV_VALIDATION_OFF) return;  // the parse was the check
    const LONG row[12] = {id[kS], id[kY],  id[kP],  id[kE],  id[kPar], id[kV],
                          id[kA], id[kI], id[kC1], id[kC2], id[kC3],  id[kC4]};
    list.AppendRow(row, nullptr);
  });
}

}  // namespace

// ---- QX.Dynamic ----------------------------------------------------------------

HRESULT CQxvDSRulesOM::Dynamic(BSTR bstrPOV) {
  CQxvDeclaredCellList list = DynamicCellList();
  return RunDeclaringCall(*this, bstrPOV, QXV_RF_DYNAMIC, &list, [&](const std::u16string& argument,
                                                                            CQxvDeclaredCellList*) {
    // Cleaned as QX.Exp cleans a statement; a carriage return is text like any other.
    CWideString statement(argument);
    statement.Remove(u'\t');
    statement.TrimLeft(u" \n\t");
    statement.TrimRight();
    CWideString destination;
    HRESULT hr = QxSplitAssignment(statement, destination);
    if (FAILED(hr)) QX_PASS_ON(hr);
    const CWideString formula(statement);  // stored as written: embedded calls stay calls

    LONG id[13];
    ParseDeclaredPOV(*this, destination.Str(), id);
    // The host works the cell out by account: an open one, none or a
    // constant names no cell, a parent account is no base cell.
    if (id[kA] == kOpen || id[kA] == kUnset || id[kA] == kQxvConstant)
      QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, destination.c_str());
    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    hr = m_pAccountsTree->HasChildren(id[kA], &hasChildren);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (hasChildren == VARIANT_TRUE) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, destination.c_str());

    CStringArray tokenTexts;
    CByteArray tokenKinds;
    CWideString expression(formula);  // the parser consumes its text
    hr = QxParseExpression(expression, tokenTexts, tokenKinds, nullptr, TRUE, FALSE);
    if (FAILED(hr)) QX_PASS_ON(hr);
    LONG operators = 0, operands = 0;
    for (size_t i = 0; i < tokenKinds.size(); ++i) {
      switch (tokenKinds[i]) {
        case QXV_TOKEN_OPERATOR:
          ++operators;
          break;
        case QXV_TOKEN_FUNCTION: {
          // Evaluated only so that a call that fails refuses the formula.
          DOUBLE value = 0.0;
          hr = EvaluateEmbeddedFunction(tokenTexts[i].c_str(), &value);
          if (FAILED(hr)) QX_PASS_ON(hr);
          ++operands;
          break;
        }
        case QXV_TOKEN_POV:
          ++operands;
          if (m_lValidationMode != QXV_VALIDATION_OFF) {
            LONG op[13];
            for (LONG& v : op) v = kOpen;
            CWideString pov(tokenTexts[i]);
            hr = GetIDsFromPOVString(pov, FALSE, &op[kS], &op[kY], &op[kP], &op[kW], &op[kE], &op[kPar], &op[kV],
                                     &op[kA], &op[kI], &op[kC1], &op[kC2], &op[kC3], &op[kC4], TRUE, FALSE);
            if (FAILED(hr)) QX_RAISE_FLAGS(hr, 0, 0, tokenTexts[i].c_str());
          }
          break;
        case QXV_TOKEN_NUMBER:
          ++operands;
          break;
        default:
          break;
      }
    }
    if (operands != operators + 1) QX_RAISE(QXV_E_OPERAND_COUNT, destination.c_str());
    if (m_lValidationMode != QXV_VALIDATION_OFF) return;  // checked, nothing stored

    const LONG row[2] = {id[kW], id[kA]};
    list.AppendRow(row, &formula);
  });
}

// ---- QX.SupportsTran -------------------------------------------------------------

HRESULT CQxvDSRulesOM::SupportsTran(BSTR bstrPOV) {
  CQxvDeclaredCellList normal = ICTransDetailCellList();
  CQxvDeclaredCellList validation = ValidationICTransDetailCellList();
  // A failure before a list is chosen leaves both lists.
  return RunDeclaringCall(*this, bstrPOV, QXV_RF_TRANSACTIONS, nullptr, [&](const std::u16string& pov,
                                                                                   CQxvDeclaredCellList*& chosen) {
    LONG id[13];
    ParseDeclaredPOV(*this, pov, id);

    // A transaction cell is scenario, year, entity, account and customs:
    // no period, view or value, and no partner but the no-ICP member.
    if (id[kP] != kOpen || id[kW] != kOpen || id[kV] != kOpen || (id[kI] != kOpen && id[kI] != kQxvICPNone))
      QX_RAISE_FLAGS(QXV_E_SUPPORTSTRAN_POV, 1, 2, u"");
    VARIANT_BOOL scenarioFlag = VARIANT_FALSE;
    HRESULT hr = S_OK;
    if (id[kS] != kOpen) {
      hr = m_pScenarios->GetICTransactionFlag(id[kS], &scenarioFlag);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }
    if (id[kE] != kOpen) {
      VARIANT_BOOL hasChildren = VARIANT_FALSE;
      hr = m_pEntitiesTree->HasChildren(id[kE], &hasChildren);
      if (FAILED(hr)) QX_PASS_ON(hr);
      if (hasChildren) QX_RAISE_FLAGS(QXV_E_SUPPORTSTRAN_ENTITY, 1, 2, u"");
    }
    if (id[kA] != kOpen) {
      VARIANT_BOOL hasChildren = VARIANT_FALSE;
      hr = m_pAccountsTree->HasChildren(id[kA], &hasChildren);
      if (FAILED(hr)) QX_PASS_ON(hr);
      if (hasChildren) QX_RAISE_FLAGS(QXV_E_SUPPORTSTRAN_ACCOUNT, 1, 2, u"");
      if (id[kS] != kOpen) {
        VARIANT_BOOL accountFlag = VARIANT_FALSE;
        hr = m_pAccounts->GetICTransactionFlag(id[kA], &accountFlag);
        if (FAILED(hr)) QX_PASS_ON(hr);
        if (scenarioFlag && accountFlag) QX_RAISE_FLAGS(QXV_E_SUPPORTSTRAN_FLAGS, 1, 2, u"");
      }
    }

    // Unlike the other declaring calls it runs whole in validation mode,
    // into the list that the rules-validation run hands over.
    chosen = m_lValidationMode != QXV_VALIDATION_OFF ? &validation : &normal;
    const LONG row[8] = {id[kS], id[kY], id[kE], id[kA], id[kC1], id[kC2], id[kC3], id[kC4]};
    chosen->AppendRow(row, nullptr);
  });
}

// ---- the host's read-back and clear ---------------------------------------------

namespace {

// The host's read-back of a list into one VARIANT per column (E_POINTER,
// nothing touched, for a null one) and its clear.
HRESULT ReadBackDeclaredCells(CQxvDSRulesOM& self, CQxvDeclaredCellList list, VARIANT* const* out) {
  QxCriticalSectionLock lock(self.m_csObject);
  if (!self.m_bInitialized) return E_UNEXPECTED;
  for (int k = 0; k < list.NumColumns(); ++k)
    if (!out[k]) return E_POINTER;
  return QxRunMethod(self.m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT&) { list.CopyTo(out); });
}

HRESULT ClearDeclaredCells(CQxvDSRulesOM& self, CQxvDeclaredCellList list) {
  QxCriticalSectionLock lock(self.m_csObject);
  if (!self.m_bInitialized) return E_UNEXPECTED;
  list.Empty();
  return S_OK;
}

}  // namespace

HRESULT CQxvDSRulesOM::GetCalculatedCells(VARIANT* pvaralScenario, VARIANT* pvaralYear, VARIANT* pvaralPeriod,
                                          VARIANT* pvaralEntity, VARIANT* pvaralParent, VARIANT* pvaralValue,
                                          VARIANT* pvaralAccount, VARIANT* pvaralICP, VARIANT* pvaralCustom1,
                                          VARIANT* pvaralCustom2, VARIANT* pvaralCustom3, VARIANT* pvaralCustom4) {
  VARIANT* const out[12] = {pvaralScenario, pvaralYear,    pvaralPeriod,  pvaralEntity,  pvaralParent,  pvaralValue,
                            pvaralAccount,  pvaralICP,     pvaralCustom1, pvaralCustom2, pvaralCustom3, pvaralCustom4};
  return ReadBackDeclaredCells(*this, CalculatedCellList(), out);
}

HRESULT CQxvDSRulesOM::GetInputCells(VARIANT* pvaralScenario, VARIANT* pvaralYear, VARIANT* pvaralPeriod,
                                     VARIANT* pvaralEntity, VARIANT* pvaralParent, VARIANT* pvaralValue,
                                     VARIANT* pvaralAccount, VARIANT* pvaralICP, VARIANT* pvaralCustom1,
                                     VARIANT* pvaralCustom2, VARIANT* pvaralCustom3, VARIANT* pvaralCustom4) {
  VARIANT* const out[12] = {pvaralScenario, pvaralYear,    pvaralPeriod,  pvaralEntity,  pvaralParent,  pvaralValue,
                            pvaralAccount,  pvaralICP,     pvaralCustom1, pvaralCustom2, pvaralCustom3, pvaralCustom4};
  return ReadBackDeclaredCells(*this, InputCellList(), out);
}

HRESULT CQxvDSRulesOM::GetDynamicCells(VARIANT* pvaralView, VARIANT* pvaralAccount, VARIANT* pvarabstrExp) {
  VARIANT* const out[3] = {pvaralView, pvaralAccount, pvarabstrExp};
  return ReadBackDeclaredCells(*this, DynamicCellList(), out);
}

HRESULT CQxvDSRulesOM::GetICTransDetailCells(VARIANT* pvaralScenario, VARIANT* pvaralYear, VARIANT* pvaralEntity,
                                             VARIANT* pvaralAccount, VARIANT* pvaralCustom1, VARIANT* pvaralCustom2,
                                             VARIANT* pvaralCustom3, VARIANT* pvaralCustom4) {
  VARIANT* const out[8] = {pvaralScenario, pvaralYear,    pvaralEntity,  pvaralAccount,
                           pvaralCustom1,  pvaralCustom2, pvaralCustom3, pvaralCustom4};
  return ReadBackDeclaredCells(*this, ICTransDetailCellList(), out);
}

HRESULT CQxvDSRulesOM::ClearVariablesForEnumCalculatedCells() {
  return ClearDeclaredCells(*this, CalculatedCellList());
}

HRESULT CQxvDSRulesOM::ClearVariablesForEnumInputCells() { return ClearDeclaredCells(*this, InputCellList()); }

HRESULT CQxvDSRulesOM::ClearVariablesForEnumDynamicCells() { return ClearDeclaredCells(*this, DynamicCellList()); }

HRESULT CQxvDSRulesOM::ClearVariablesForEnumICTransDetailCells() {
  return ClearDeclaredCells(*this, ICTransDetailCellList());
}
