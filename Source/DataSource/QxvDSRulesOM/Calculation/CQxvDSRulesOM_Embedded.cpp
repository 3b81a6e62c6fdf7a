// CQxvDSRulesOM_Embedded.cpp - the 28 functions a rule expression may embed
// (the period's number, the member counts of the dimension objects, the sums
// of a cell over entities), each evaluated to one number before the
// expression is.
//
// A call is the whole token, a name of the table followed by its argument
// text; the counts are answered by the dimension objects, the sums by the
// Entity object through the rules object's own cell reads, called directly
// without their locks. QX.ENTITY.SUM sums over the entities of the running
// allocation, whose entity list and label QX.Alloc holds in the allocation
// context. Runs inside a statement (or the allocation's factor, or a dynamic
// cell), under m_csObject.
#include "RulesObject/CQxvDSRulesOM.h"

#include <string>
#include <string_view>
#include <vector>

#include "QxEmbeddedFunctions.h"
#include "QxScopedVariant.h"
#include "QxStringUtils.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

namespace {

// ORDER: the numbers of kQxEmbeddedFunctions, the table of the 28 functions.
enum : int {
  kPeriodNumber = 0,
  kFirstCount = 1,       // 1 to 21: children, base and descendant counts, seven dimension objects each
  kCountsPerKind = 7,    // Entity, Parent, Account, Custom1 to Custom4
  kLastCount = 21,
  kSumFromBase = 22,
  kSumFromList = 23,
  kEntitySum = 24,
  kViewPeriodNumber = 25,
  kPeriodNumPerInGen = 26,
  kPeriodNumBase = 27,
};

// Runs an entity sum and puts the running-call text back afterwards: the
// sums read each cell through GetCell, which makes the cell's POV that text
// and empties it, while the statement's caches taken later must still
// carry the statement's text.
template <class Sum>
HRESULT KeepingText(CWideString& runningCallText, Sum&& sum) {
  CWideString statement(runningCallText);
  const HRESULT hr = sum();
  runningCallText = std::move(statement);
  return hr;
}

}  // namespace

void CQxvDSRulesOM::SetAllocEntityContext(const OLECHAR* pszEntityList, const OLECHAR* pszEntityLabel) {
  ClearAllocEntityContext();
  m_bstrAllocEntityList = pszEntityList ? SysAllocString(pszEntityList) : nullptr;
  m_bstrAllocEntityLabel = pszEntityLabel ? SysAllocString(pszEntityLabel) : nullptr;
  // A label that could not be copied would read as the empty one, the current
  // entity, and every sum over it as 0: the allocation fails instead.
  if ((pszEntityList && !m_bstrAllocEntityList) || (pszEntityLabel && !m_bstrAllocEntityLabel))
    QX_RAISE(QXV_E_OUTOFMEMORY, u"");
}

void CQxvDSRulesOM::ClearAllocEntityContext() noexcept {
  SysFreeString(m_bstrAllocEntityList);
  SysFreeString(m_bstrAllocEntityLabel);
  m_bstrAllocEntityList = nullptr;
  m_bstrAllocEntityLabel = nullptr;
}

HRESULT CQxvDSRulesOM::EvaluateEmbeddedFunction(const OLECHAR* pszCall, DOUBLE* pdValue) {
  if (!pdValue) return E_POINTER;
  return QxRunMethod(m_pIUnkErrorHandler, QX_CATCH_LADDER(), [&](HRESULT& result) {
    const std::u16string_view call = pszCall ? std::u16string_view(pszCall) : std::u16string_view();
    // The first name that begins the call wins: the longer sums stand before QX.ENTITY.SUM.
    int function = -1;
    std::u16string_view name;
    for (int i = 0; i < kQxNumEmbeddedFunctions && function < 0; ++i) {
      name = kQxEmbeddedFunctions[i].name;
      if (call.size() >= name.size() && QxEqualsNoCase(call.substr(0, name.size()), name)) function = i;
    }
    if (function < 0) QX_RAISE(QXV_E_UNKNOWN_FUNCTION, u"");

    // Everything after the name is the argument text, taken whole: a long POV
    // cut short would name another cell.
    const CWideString argumentText(std::u16string(call.substr(name.size())));
    QxScopedVariant list;
    result = SplitListToSafeArray(argumentText.c_str(), list.Put());  // reports its own failure
    if (FAILED(result)) QX_PASS_ON(result);
    std::vector<CWideString> args;
    if (list.Get().vt != VT_EMPTY) {
      CQxBSTRArray items;
      LONG lower = 0, upper = -1, count = 0;
      if (!items.Attach(list.Get(), lower, upper, count)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
      if (count == 0) {
        args.emplace_back();  // "()" is one empty argument
      } else if (count <= 2) {
        for (LONG i = lower; i <= upper; ++i) {
          // An item that cannot be read is no empty text: NumBase("") would count the current entity.
          CWideString item;
          if (!items.GetAt(i, item)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
          args.push_back(std::move(item));
        }
      }  // more than two items: no arguments at all
      items.Detach();  // the VARIANT owns the array
    }

    // The arguments the function's entry takes.
    const auto needArguments = [&] {
      const QxEmbeddedFunction& f = kQxEmbeddedFunctions[function];
      if (args.size() < f.minArgs || args.size() > f.maxArgs) QX_RAISE(QXV_E_ARGUMENT_COUNT, u"");
    };
    const auto passOn = [&](HRESULT hr) {  // the workers have reported their failures
      result = hr;
      if (FAILED(hr)) QX_PASS_ON(hr);
    };
    LONG count = 0;
    DOUBLE sum = 0.0;
    // A validation has no data unit: the current period's numbers are 0
    // rather than a refusal of a call that a run would answer.
    const bool noPeriod = m_lValidationMode != 0 && m_lPeriod == kQxvNoMember;
    switch (function) {
      case kPeriodNumber:
        if (noPeriod) {
          *pdValue = 0;
          return;
        }
        passOn(m_pPeriodObj->GetNumber(&count));
        *pdValue = count;
        return;
      case kSumFromBase:
      case kSumFromList:
        needArguments();
        if (args.size() == 1) args.emplace_back();
        passOn(KeepingText(m_strInputParametersForErrorLogging, [&] {
          return function == kSumFromBase ? m_pEntityObj->GetSumFromBase(args[0], args[1], &sum)
                                          : m_pEntityObj->GetSumFromList(args[0], args[1], &sum);
        }));
        *pdValue = sum;
        return;
      case kEntitySum: {
        if (m_lRulesFunction != QXV_RF_ALLOCATE) QX_RAISE(QXV_E_WRONG_RULES_FUNCTION, u"");
        needArguments();
        // Outside QX.Alloc no entity list is set: no list can be summed over.
        const CWideString entityList(m_bstrAllocEntityList);
        if (entityList.IsEmpty()) QX_RAISE(QXV_E_UNKNOWN_MEMBERLIST, u"");
        passOn(KeepingText(m_strInputParametersForErrorLogging, [&] {
          return QxEqualsNoCase(entityList.Str(), u"[BASE]")
                     ? m_pEntityObj->GetSumFromBase(args[0], CWideString(m_bstrAllocEntityLabel), &sum)
                     : m_pEntityObj->GetSumFromList(args[0], entityList, &sum);
        }));
        *pdValue = sum;
        return;
      }
      case kViewPeriodNumber:
      case kPeriodNumPerInGen:
        // Answered elsewhere: here only the rules function is checked.
        if (m_lRulesFunction != QXV_RF_DYNAMIC) QX_RAISE(QXV_E_WRONG_RULES_FUNCTION, u"");
        return;
      case kPeriodNumBase:
        needArguments();
        if (noPeriod && args[0].IsEmpty()) {
          *pdValue = 0;
          return;
        }
        passOn(m_pPeriodObj->GetNumBase(args[0], &count, 0));
        *pdValue = count;
        return;
      default:
        break;
    }

    // The counts: of children, base members or descendants, by dimension object.
    needArguments();
    const int kind = (function - kFirstCount) / kCountsPerKind, object = (function - kFirstCount) % kCountsPerKind;
    static_assert(kFirstCount + 3 * kCountsPerKind - 1 == kLastCount);
    const CWideString& label = args[0];
    const auto countOf = [&](auto& dimension) {
      return kind == 0 ? dimension.GetNumChildren(label, &count)
             : kind == 1 ? dimension.GetNumBase(label, &count, 0)
                         : dimension.GetNumDescendants(label, &count, 0);
    };
    passOn(object == 0   ? countOf(*m_pEntityObj)
           : object == 1 ? countOf(*m_pParentObj)
           : object == 2 ? countOf(*m_pAccountObj)
                         : countOf(*m_pCustomObj[object - 3]));
    *pdValue = count;
  });
}
