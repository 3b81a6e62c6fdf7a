// CQxvDSRulesOM_Embedded.cpp - the functions a rule expression may embed
// (QX.PERIOD.NUMBER, the member counts, the sums over entities), each
// evaluated to one number before the expression is.
//
// Only QX.PERIOD.NUMBER is answered so far (by the Period object, the
// arguments not looked at); every other call is refused with 0x8004282E as
// a name the component does not know. Runs inside a statement, under
// m_csObject; the dimension objects are called without their locks.
#include "CQxvDSRulesOM.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

constexpr const OLECHAR* kPeriodNumber = u"QX.PERIOD.NUMBER";
constexpr CWideString::size_type kPeriodNumberLength = 16;

}  // namespace

HRESULT CQxvDSRulesOM::EvaluateEmbeddedFunction(const OLECHAR* pszCall, DOUBLE* pdValue) {
  if (!pdValue) return E_POINTER;
  return QxRunMethod(m_pIUnkErrorHandler, QX_METHOD_SHAPE(), [&](HRESULT& result) {
    const CWideString call(pszCall);
    // A name only has to begin the call: what follows it is its argument text.
    if (call.Left(kPeriodNumberLength).CompareNoCase(kPeriodNumber) != 0) QX_RAISE(QXV_E_UNKNOWN_FUNCTION, u"");
    LONG number = 0;
    result = m_pPeriodObj->GetNumber(&number);  // reports its own failure
    if (FAILED(result)) QX_PASS_ON(result);
    *pdValue = number;
  });
}
