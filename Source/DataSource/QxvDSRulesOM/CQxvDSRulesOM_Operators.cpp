// CQxvDSRulesOM_Operators.cpp - the binary operators of expression
// statements: an operand with a constant, addition and subtraction,
// multiplication and division of two pooled caches into a third.
//
// Not built yet: each refuses the statement with 0x80042802 (reported here,
// and again by the statement), so that a statement with an operator fails
// clearly instead of writing a partial result. They run inside a statement,
// under m_csObject.
#include "CQxvDSRulesOM.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

HRESULT RefuseOperator(IUnknown* const& errorHandler) {
  return QxRunMethod(errorHandler, QX_METHOD_SHAPE(), [](HRESULT&) { QX_RAISE(QXV_E_BAD_EXPRESSION, u""); });
}

}  // namespace

HRESULT CQxvDSRulesOM::ApplyOperatorWithConstant(OLECHAR, CMDArrayIndex<6>, CMDArrayIndex<6>, CMDArrayIndex<6>, LONG,
                                                 LONG, LONG) {
  if (!m_bInitialized) return E_UNEXPECTED;
  return RefuseOperator(m_pIUnkErrorHandler);
}

HRESULT CQxvDSRulesOM::ApplyAddSubtract(OLECHAR, CMDArrayIndex<6>, CMDArrayIndex<6>, CMDArrayIndex<6>, LONG, LONG,
                                        LONG) {
  if (!m_bInitialized) return E_UNEXPECTED;
  return RefuseOperator(m_pIUnkErrorHandler);
}

HRESULT CQxvDSRulesOM::ApplyMultiplyDivide(OLECHAR, CMDArrayIndex<6>, CMDArrayIndex<6>, CMDArrayIndex<6>, LONG, LONG,
                                           LONG) {
  if (!m_bInitialized) return E_UNEXPECTED;
  return RefuseOperator(m_pIUnkErrorHandler);
}
