// CQxvDSRulesOM_Exp.cpp - expression statements: QX.Exp and QX.ABSExp, the
// road of one statement (EvaluateExpression) and the loading of one operand.
//
// A statement is cleaned, parsed once (the process-wide statement and
// expression caches keep its tokens), its destination resolved and checked
// against the current data unit, each operand loaded into a data cache of the
// pool, each operator applied to two caches into a third, and every record of
// the last cache written as one cell through WriteCell. The work area m_expr
// and the pool belong to the rules object, so statements run one at a time
// under m_csObject; the data unit, the error context, the work texts and the
// pool are given back on every path.
#include "RulesObject/CQxvDSRulesOM.h"
#include "RulesObject/QxvCellWriteConstants.h"

#include <cmath>

#include "Caches/CQxvDSRulesOMParseCache.h"
#include "QxStringUtils.h"
#include "QxTokenizer.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

HRESULT EvaluateExpression(CQxvDSRulesOM& self, BYTE bAbsoluteValue, BSTR bstrExpression);
HRESULT LoadOperand(CQxvDSRulesOM& self, const CWideString& strOperand, BYTE bKind, LONG (&shape)[6],
                    CMDArrayIndex<6> destKey, LONG lSlot);

constexpr LONG kOpen = kQxvAllMembers;

// A rate cell's members: no ICP, two different currencies in Custom1 and
// Custom2, none in Custom3 and Custom4. Whether its account holds rates is
// asked only of a record with this shape.
bool HasRateCellMembers(const LONG (&r)[13]) {
  return r[kI] == kQxvICPNone && QxvIsCurrencyMember(r[kC1]) && QxvIsCurrencyMember(r[kC1 + 1]) &&
         r[kC1] != r[kC1 + 1] && r[kC1 + 2] == 0 && r[kC1 + 3] == 0;
}

CMDArrayIndex<6> KeyOf(const LONG (&shape)[6]) {
  CMDArrayIndex<6> key;
  for (USHORT i = 0; i < 6; ++i) key.SetAt(i, shape[i]);
  return key;
}

void Fill(LONG (&shape)[6], LONG value) {
  for (LONG& s : shape) s = value;
}

}  // namespace

bool CQxvDSRulesOM::FormatEmbeddedValue(DOUBLE dValue, CWideString& strText) {
  // "%f" of an infinity or a NaN is no number the operand loader can read back.
  if (!std::isfinite(dValue)) return false;
  strText.Format(u"%f", dValue);  // the formatter's text grows to fit, 1e300 included
  return true;
}

DOUBLE CQxvDSRulesOM::ReadNumberLiteral(const OLECHAR* pszNumber, const OLECHAR* pszMessage) {
  OLECHAR point[16];
  if (!QxCurrentDecimalPoint(point, 16)) QX_RAISE(QXV_E_UNEXPECTED, pszMessage);
  const DOUBLE value = QxWideToDouble(pszNumber, point, nullptr);
  // A literal beyond the doubles (1e999) would write infinities into the data.
  if (!std::isfinite(value)) QX_RAISE(QXV_E_UNEXPECTED, pszMessage);
  return value;
}

// ---- the COM methods -------------------------------------------------------------

HRESULT CQxvDSRulesOM::Exp(BSTR bstrExpression) {
  QxCriticalSectionLock lock(m_csObject);
  return EvaluateExpression(*this, FALSE, bstrExpression);
}

HRESULT CQxvDSRulesOM::ABSExp(BSTR bstrExpression) {
  QxCriticalSectionLock lock(m_csObject);
  return EvaluateExpression(*this, TRUE, bstrExpression);
}

// ---- the road of one statement ----------------------------------------------------------

namespace {

// The steps of EvaluateExpression, over the rules object's own state. Each
// raises what fails: its own checks with flags 1, 1, a callee's HRESULT with
// flags 0, 0 (the callee has reported it).
class CQxvStatementRoad {
 public:
  CQxvStatementRoad(CQxvDSRulesOM& rules, BYTE bAbsoluteValue) : m_rules(rules), m_expr(rules.m_expr), m_bAbsolute(bAbsoluteValue) {}

  // Steps 3 and 4: the cleaned statement into its destination text and tokens.
  void Parse(const std::u16string& statement);
  // Step 5: the destination's IDs and key; under rules function 7 its data unit becomes the current one.
  void ResolveDestination();
  // Steps 6 and 7: embedded calls replaced by numbers, operands and operators counted.
  void EvaluateEmbeddedCalls();
  // Step 8: the slot of the cache that holds the result.
  LONG Evaluate();
  // Step 10: every record of the result written as one cell; the count of cells written.
  LONG WriteBack(LONG lResultSlot);

 private:
  void Check(HRESULT hr, LONG whereLine = __builtin_LINE()) { QxPassOnFailure(hr, kQxSourceFile, whereLine); }
  LONG AcquireWithCubes() {
    LONG slot = -1;
    Check(m_rules.AcquireDataCache(m_rules.m_pCurrencyCube.Get(), m_rules.m_pNodeCube.Get(), m_rules.m_pTempCubeCache.Get(), &slot));
    return slot;
  }
  // The slot of operand token i (a new cache for a POV or a number, its own
  // slot for an intermediate result), loaded, with its shape.
  LONG LoadOperandToken(size_t i, LONG (&shape)[6]);
  IQxvRulesOMDataCache* CacheOf(LONG lSlot) {
    IQxvRulesOMDataCache* cache = nullptr;
    Check(m_rules.GetDataCache(lSlot, &cache));
    if (!cache) QX_RAISE(QXV_E_UNEXPECTED, u"");
    return cache;
  }
  // Whether a record the intersection test refused is a rate cell of a rate account.
  bool IsWritableRateCell(const LONG (&r)[13]) {
    if (!HasRateCellMembers(r)) return false;
    SHORT type = -1;
    Check(m_rules.m_pAccounts->GetAccountType(r[kA], &type));
    return type == kQxvAccountTypeCurrencyRate;
  }

  CQxvDSRulesOM& m_rules;
  CQxvParsedExpression& m_expr;  // the rules object's parsed statement
  const BYTE m_bAbsolute;
  LONG m_dest[13] = {};
  CMDArrayIndex<6> m_destKey;
  LONG m_lOperators = 0;
  LONG m_lOperands = 0;
  // Under rules function 7: the destination lies outside the host's sub-cube.
  bool m_bOtherSubCube = false;
};

void CQxvStatementRoad::Parse(const std::u16string& statement) {
  // Tabs go wherever they stand, blanks, line feeds and tabs at both ends;
  // a carriage return is text like any other.
  m_expr.m_strStatement = CWideString(statement);
  m_expr.m_strStatement.Remove(u'\t');
  m_expr.m_strStatement.TrimLeft(u" \n\t");
  m_expr.m_strStatement.TrimRight();

  CQxvExpParseCache* const statementCache = m_rules.m_bEnableRulesCaching ? g_pStatementParseCache : nullptr;
  CQxvExpParseCache* const expressionCache = m_rules.m_bEnableRulesCaching ? g_pExpressionParseCache : nullptr;
  // A hit is copied into the work area, whose texts keep their room from one
  // statement to the next; what the token pass writes never reaches the cache.
  if (statementCache && statementCache->FindLocked(m_expr.m_strStatement, m_expr.m_strDestination,
                                                   m_expr.m_tokenTexts, m_expr.m_tokenKinds))
    return;
  m_expr.m_strRightSide = m_expr.m_strStatement;
  Check(QxSplitAssignment(m_expr.m_strRightSide, m_expr.m_strDestination));
  CWideString noText;  // the expression cache keeps no destination
  const bool expressionHit =
      expressionCache && expressionCache->FindLocked(m_expr.m_strRightSide, noText, m_expr.m_tokenTexts, m_expr.m_tokenKinds);
  if (!expressionHit) {
    m_expr.m_tokenTexts.clear();
    m_expr.m_tokenKinds.clear();
    m_expr.m_strExpression = m_expr.m_strRightSide;  // the parser consumes its text
    Check(QxParseExpression(m_expr.m_strExpression, m_expr.m_tokenTexts, m_expr.m_tokenKinds, nullptr, TRUE, FALSE));
    // A failed addition only costs a later parse.
    if (expressionCache) expressionCache->AddLocked(m_expr.m_strRightSide, CWideString(), m_expr.m_tokenTexts, m_expr.m_tokenKinds);
  }
  if (statementCache) statementCache->AddLocked(m_expr.m_strStatement, m_expr.m_strDestination, m_expr.m_tokenTexts, m_expr.m_tokenKinds);
}

void CQxvStatementRoad::ResolveDestination() {
  LONG* const d = m_dest;
  const bool statementDataUnit = m_rules.m_lRulesFunction == QXV_RF_STATEMENT_DATAUNIT;
  CWideString pov(m_expr.m_strDestination);  // the parser trims its text in place
  // The POV cache would give the data-unit members of the first statement
  // that used the text; under rules function 7 they change from one to the next.
  Check(m_rules.GetIDsFromPOVString(pov, TRUE, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9],
                              &d[10], &d[11], &d[12], FALSE, statementDataUnit ? FALSE : TRUE));
  if (statementDataUnit) {
    // The host's cubes hold its own sub-cube, every period of it: only a
    // statement outside that sub-cube writes through the data buffer alone.
    m_bOtherSubCube = !m_rules.IsInCurrentDataUnit(m_dest, false, true);
    m_rules.m_lScenario = d[kS], m_rules.m_lYear = d[kY], m_rules.m_lPeriod = d[kP], m_rules.m_lEntity = d[kE], m_rules.m_lParent = d[kPar];
    m_rules.m_lValue = d[kV];
  } else if (m_rules.m_lValidationMode == 0 && !m_rules.IsInCurrentDataUnit(m_dest)) {
    QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, m_expr.m_strDestination.c_str());
  }
  BYTE valid = FALSE;
  const HRESULT hr =
      m_rules.ValidateDestination(d[kE], d[kV], d[kA], d[kI], d[kC1], d[kC1 + 1], d[kC1 + 2], d[kC1 + 3], &valid);
  if (FAILED(hr) || !valid) QX_RAISE(QXV_E_OUTSIDE_DATAUNIT, m_expr.m_strDestination.c_str());
  for (USHORT i = 0; i < 6; ++i) m_destKey.SetAt(i, d[kA + i]);
}

void CQxvStatementRoad::EvaluateEmbeddedCalls() {
  for (size_t i = 0; i < m_expr.m_tokenKinds.size(); ++i) {
    switch (m_expr.m_tokenKinds[i]) {
      case QXV_TOKEN_OPERATOR:
        ++m_lOperators;
        break;
      case QXV_TOKEN_FUNCTION: {
        m_expr.m_strEmbeddedCall = m_expr.m_tokenTexts[i];
        DOUBLE value = 0.0;
        Check(m_rules.EvaluateEmbeddedFunction(m_expr.m_strEmbeddedCall.c_str(), &value));
        CWideString text;
        if (!CQxvDSRulesOM::FormatEmbeddedValue(value, text)) QX_RAISE(QXV_E_UNEXPECTED, m_expr.m_strEmbeddedCall.c_str());
        m_expr.m_strEmbeddedCall = text;
        m_expr.m_tokenTexts[i] = std::move(text);
        m_expr.m_tokenKinds[i] = QXV_TOKEN_NUMBER;
        ++m_lOperands;
        break;
      }
      case QXV_TOKEN_POV:
      case QXV_TOKEN_NUMBER:
        ++m_lOperands;
        break;
      default:
        break;
    }
  }
  if (m_lOperators + 1 != m_lOperands) QX_RAISE(QXV_E_OPERAND_COUNT, m_expr.m_strDestination.c_str());
}

LONG CQxvStatementRoad::LoadOperandToken(size_t i, LONG (&shape)[6]) {
  const BYTE kind = m_expr.m_tokenKinds[i];
  LONG slot = -1;
  if (kind == QXV_TOKEN_POV || kind == QXV_TOKEN_NUMBER) {
    slot = AcquireWithCubes();
    Check(LoadOperand(m_rules, m_expr.m_tokenTexts[i], kind, shape, m_destKey, slot));
  } else if (kind >= QXV_TOKEN_RESULT) {
    slot = kind - QXV_TOKEN_RESULT;
    Check(LoadOperand(m_rules, m_expr.m_tokenTexts[i], QXV_TOKEN_RESULT, shape, m_destKey, slot));
  }
  return slot;
}

LONG CQxvStatementRoad::Evaluate() {
  LONG resultSlot = -1;
  if (m_lOperators == 0) {
    LONG shape[6];
    Fill(shape, kQxvNoMember);
    resultSlot = AcquireWithCubes();
    Check(LoadOperand(m_rules, m_expr.m_tokenTexts[0], m_expr.m_tokenKinds[0], shape, m_destKey, resultSlot));
    Check(m_rules.MatchOperandToDestination(shape, m_destKey, resultSlot));
    return resultSlot;
  }
  for (LONG step = 0; step < m_lOperators; ++step) {
    size_t op = 0;
    while (op < m_expr.m_tokenKinds.size() && m_expr.m_tokenKinds[op] != QXV_TOKEN_OPERATOR) ++op;
    if (op == m_expr.m_tokenKinds.size() || op < 2) QX_RAISE(QXV_E_BAD_EXPRESSION, u"");
    const size_t left = op - 2, right = op - 1;
    m_expr.m_strOperator = m_expr.m_tokenTexts[op];
    m_expr.m_strLeftOperand = m_expr.m_tokenTexts[left];
    m_expr.m_strRightOperand = m_expr.m_tokenTexts[right];

    LONG leftShape[6], rightShape[6];
    Fill(leftShape, kQxvNoMember);
    Fill(rightShape, kQxvNoMember);
    const LONG leftSlot = LoadOperandToken(left, leftShape);
    const LONG rightSlot = LoadOperandToken(right, rightShape);
    Check(m_rules.AcquireDataCache(nullptr, nullptr, nullptr, &resultSlot));

    const OLECHAR chOperator = m_expr.m_strOperator.IsEmpty() ? OLECHAR{0} : m_expr.m_strOperator.GetAt(0);
    Check(m_rules.AlignOperands(chOperator, leftShape, rightShape, m_destKey, leftSlot, rightSlot));
    const CMDArrayIndex<6> leftKey = KeyOf(leftShape), rightKey = KeyOf(rightShape);
    if (leftShape[0] == kQxvConstant || rightShape[0] == kQxvConstant)
      Check(m_rules.ApplyOperatorWithConstant(chOperator, leftKey, rightKey, m_destKey, leftSlot, rightSlot, resultSlot));
    else if (chOperator == u'*' || chOperator == u'/')
      Check(m_rules.ApplyMultiplyDivide(chOperator, leftKey, rightKey, m_destKey, leftSlot, rightSlot, resultSlot));
    else
      Check(m_rules.ApplyAddSubtract(chOperator, leftKey, rightKey, m_destKey, leftSlot, rightSlot, resultSlot));

    // The last step's caches stay taken: its result is written back.
    if (step + 1 == m_lOperators) break;
    Check(m_rules.ReleaseDataCache(leftSlot));
    Check(m_rules.ReleaseDataCache(rightSlot));
    m_expr.m_tokenKinds[left] = static_cast<BYTE>(QXV_TOKEN_RESULT + resultSlot);
    m_expr.m_tokenKinds.erase(m_expr.m_tokenKinds.begin() + static_cast<ptrdiff_t>(right),
                         m_expr.m_tokenKinds.begin() + static_cast<ptrdiff_t>(op) + 1);
    m_expr.m_tokenTexts.erase(m_expr.m_tokenTexts.begin() + static_cast<ptrdiff_t>(right),
                         m_expr.m_tokenTexts.begin() + static_cast<ptrdiff_t>(op) + 1);
  }
  return resultSlot;
}

LONG CQxvStatementRoad::WriteBack(LONG lResultSlot) {
  IQxvRulesOMDataCache* cache = CacheOf(lResultSlot);
  LONG count = 0;
  Check(cache->GetNumItemsInCache(&count));
  LONG r[13];
  DOUBLE value = 0.0;
  VARIANT_BOOL noData = VARIANT_FALSE;
  if (count == 1) {
    Check(CQxvDSRulesOM::GetCacheRecord(cache, 0, r, &value, &noData));
    if (r[kA] == kQxvConstant) {
      // The whole expression was a constant: spread it over what the destination leaves open.
      LONG shape[6];
      Fill(shape, kQxvConstant);
      Check(m_rules.MatchOperandToDestination(shape, m_destKey, lResultSlot));
      cache = CacheOf(lResultSlot);  // a re-keying puts another cache into the slot
      Check(cache->GetNumItemsInCache(&count));
    }
  }

  const LONG* const d = m_dest;
  bool anyOpen = false;
  for (int i = kA; i < 13; ++i) anyOpen = anyOpen || d[i] == kOpen;
  const BYTE bDataBufferOnly = m_bOtherSubCube || m_rules.m_bStatementsToDataBufferOnly;
  LONG cells = 0;
  for (LONG i = 0; i < count; ++i) {
    Check(CQxvDSRulesOM::GetCacheRecord(cache, i, r, &value, &noData));
    if (noData) value = QxNoData();
    for (int k = kA; k < 13; ++k)
      if (d[k] != kOpen) r[k] = d[k];
    if (anyOpen) {
      BYTE valid = TRUE;
      Check(m_rules.CheckDestinationIntersection(r[kA], d[kA], d[kI], d[kC1], d[kC1 + 1], d[kC1 + 2], d[kC1 + 3], r[kI],
                                           r[kC1], r[kC1 + 1], r[kC1 + 2], r[kC1 + 3], &valid));
      if (!valid && !IsWritableRateCell(r)) continue;  // skipped without a message
    }
    if (m_bAbsolute && value < 0.0) value = -value;  // the no-data value compares false and stays
    ++cells;
    // The record's data unit and view play no part: the cell goes into the
    // current data unit at the destination's view.
    Check(m_rules.WriteCell(d[kW], r[kA], r[kI], r[kC1], r[kC1 + 1], r[kC1 + 2], r[kC1 + 3], value, FALSE, kQxvStatusRulesWrite,
                      bDataBufferOnly));
  }
  return cells;
}

// The whole road of one statement, from the text to the last cell written;
// bAbsoluteValue writes negative results as their absolute value. Reports
// what fails with the statement text and returns its HRESULT; E_UNEXPECTED
// (unreported) before Initialize. The data unit, the error context and the
// pool are as before on every path.
HRESULT EvaluateExpression(CQxvDSRulesOM& self, BYTE bAbsoluteValue, BSTR bstrExpression) {
  if (!self.m_bInitialized) return E_UNEXPECTED;
  const LONG saved[6] = {self.m_lScenario, self.m_lYear, self.m_lPeriod, self.m_lEntity, self.m_lParent, self.m_lValue};
  std::u16string statement;  // as passed: the message of every report
  const QxCatchLadder ladder = QX_CATCH_LADDER(true, QXV_E_UNEXPECTED, &statement, true);
  HRESULT result = QxRunMethod(self.m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    // The whole text, a zero inside included: cutting there would run another statement.
    if (bstrExpression) statement.assign(bstrExpression, SysStringLen(bstrExpression));
    self.m_strInputParametersForErrorLogging = CWideString(statement);  // the pooled caches' own messages carry it
    ++self.m_lNumExpCalls;
    self.m_statementAnswers = CQxvDSRulesOM::CQxvStatementAnswers();
    self.m_statementAnswers.active = true;
    const DATE dtStart = self.DebugInfoTimesStatements() ? self.DebugInfoNow() : 0.0;

    CQxvStatementRoad road(self, bAbsoluteValue);
    road.Parse(statement);
    road.ResolveDestination();
    road.EvaluateEmbeddedCalls();
    const LONG resultSlot = road.Evaluate();
    // A validation run has tested the syntax, the destination, the POV
    // operands and the embedded calls; it reads and writes nothing.
    if (self.m_lValidationMode != 0) throw LONG(0);
    const LONG cells = road.WriteBack(resultSlot);
    if (self.WantsExpDebugInfo(cells))
      self.WriteExpDebugInfo(CWideString(statement), cells, dtStart, self.DebugInfoNow());
  });

  // The clean-up runs on every path; a failure of its own is reported like
  // any other and becomes the answer.
  const HRESULT cleanup = QxRunMethod(self.m_pIUnkErrorHandler, ladder, [&](HRESULT&) {
    self.m_strInputParametersForErrorLogging.Empty();
    self.m_statementAnswers = CQxvDSRulesOM::CQxvStatementAnswers();
    self.m_lScenario = saved[0], self.m_lYear = saved[1], self.m_lPeriod = saved[2];
    self.m_lEntity = saved[3], self.m_lParent = saved[4], self.m_lValue = saved[5];
    self.m_expr.ClearStrings();
    const HRESULT hr = self.ReleaseAllDataCaches();
    if (FAILED(hr)) QX_PASS_ON(hr);
  });
  return FAILED(cleanup) ? cleanup : result;
}

}  // namespace

// ---- one operand ------------------------------------------------------------------------

namespace {

// Loads one operand token (kind 1 POV, 2 number, 5 + n the result in pool
// slot n, which is not loaded) into the pooled cache of lSlot and gives its
// shape. In validation mode nothing is loaded and the shape not written.
// Reports what it raises and returns its HRESULT; a thrown LONG unreported.
HRESULT LoadOperand(CQxvDSRulesOM& self, const CWideString& strOperand, BYTE bKind, LONG (&shape)[6],
                    CMDArrayIndex<6> destKey, LONG lSlot) {
  return QxRunMethod(self.m_pIUnkErrorHandler, QX_CATCH_LADDER(true), [&](HRESULT&) {
    LONG id[13];
    for (LONG& v : id) v = kQxvNoMember;
    HRESULT hr = S_OK;
    if (bKind == QXV_TOKEN_NUMBER) {
      for (int i = kA; i < 13; ++i) id[i] = kQxvConstant;
    } else if (bKind == QXV_TOKEN_POV) {
      CWideString pov(strOperand);
      hr = self.GetIDsFromPOVString(pov, TRUE, &id[0], &id[1], &id[2], &id[3], &id[4], &id[5], &id[6], &id[7], &id[8],
                                    &id[9], &id[10], &id[11], &id[12], FALSE, FALSE);
      if (FAILED(hr)) QX_PASS_ON(hr);
    } else if (bKind >= QXV_TOKEN_RESULT) {
      // An intermediate result is loaded already; only its shape is wanted.
      IQxvRulesOMDataCache* cache = nullptr;
      hr = self.GetDataCache(lSlot, &cache);
      if (FAILED(hr)) QX_PASS_ON(hr);
      LONG count = 0;
      if (cache) {
        hr = cache->GetNumItemsInCache(&count);
        if (FAILED(hr)) QX_PASS_ON(hr);
      }
      bool constant = false;
      if (count == 1) {
        CMDArrayIndex<6> key;
        DOUBLE value = 0.0;
        VARIANT_BOOL noData = VARIANT_FALSE;
        hr = self.GetCacheItemDetailKey(0, key, &value, &noData, cache);
        if (FAILED(hr)) QX_PASS_ON(hr);
        constant = key.GetAt(0) == kQxvConstant;
      }
      Fill(shape, constant ? kQxvConstant : kOpen);
      return;
    }
    if (self.m_lValidationMode != 0) return;

    for (USHORT i = 0; i < 6; ++i) {
      shape[i] = id[kA + i];
      if ((bKind == QXV_TOKEN_POV || bKind == QXV_TOKEN_NUMBER) && shape[i] == kOpen && destKey.GetAt(i) != kOpen)
        shape[i] = destKey.GetAt(i);
    }
    if (bKind != QXV_TOKEN_POV && bKind != QXV_TOKEN_NUMBER) return;
    IQxvRulesOMDataCache* cache = nullptr;
    hr = self.GetDataCache(lSlot, &cache);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (!cache) QX_RAISE(QXV_E_UNEXPECTED, u"");
    if (bKind == QXV_TOKEN_NUMBER) {
      const DOUBLE value = self.ReadNumberLiteral(strOperand.c_str(), strOperand.c_str());
      hr = cache->SetData(-1, -1, -1, -1, -1, -1, -1, kQxvConstant, kQxvConstant, kQxvConstant, kQxvConstant,
                          kQxvConstant, kQxvConstant, value, FALSE);
    } else {
      hr = cache->LoadDataToCache(id[kS], id[kY], id[kP], id[kW], id[kE], id[kPar], id[kV], shape[0], shape[1],
                                  shape[2], shape[3], shape[4], shape[5]);
    }
    if (FAILED(hr)) QX_PASS_ON(hr);
  });
}

}  // namespace
