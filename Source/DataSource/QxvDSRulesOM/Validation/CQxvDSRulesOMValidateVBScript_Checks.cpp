// CQxvDSRulesOMValidateVBScript_Checks.cpp - the checks of the calls that the
// rule-file check finds: argument by argument by kind (POV strings through the
// POV parser, labels through the dimension objects, member lists through
// their List methods) or, for the functions the table marks, by calling the
// real script method in validation mode; and the findings with their
// localized texts.
//
// Everything runs under the rules object's lock that ValidateVBScript holds.
// The routines report without an error handler (a new instance per report)
// and pass a failure they receive on with flags 0, 0. A refusal of the
// parser, a lookup, a List method or a called method is a finding, not a
// failure, unless it was for want of resources (memory, an array): that
// fails the check with its code, as it says nothing of the line.
#include "Validation/CQxvDSRulesOMValidateVBScript.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "Dimensions/QxvRulesOMList.h"
#include "RulesObject/CQxvDSRulesOM.h"
#include "QxScopedVariant.h"
#include "QxStringUtils.h"
#include "QxTokenizer.h"

QX_SOURCE_FILE("CQxvDSRulesOMValidateVBScript.cpp");

namespace {

HRESULT AddValidationMessageByID(CQxvDSRulesOM& self, LONG lLineIndex, LONG lSeverity, LONG lMessageID,
                                 const CWideString& script, const CWideString& details, CQxvValidationResults& results);
HRESULT ValidateLiteralArgument(CQxvDSRulesOM& self, LONG lLineIndex, RULES_ARG& arg, QxvValidationFlags& flags,
                                CQxvValidationResults& results);
HRESULT ValidateMemberArgument(CQxvDSRulesOM& self, LONG lLineIndex, RULES_ARG& arg, QxvValidationFlags& flags,
                               CQxvValidationResults& results);
HRESULT ValidateMemberListArgument(CQxvDSRulesOM& self, LONG lLineIndex, RULES_ARG& arg, QxvValidationFlags& flags,
                                   CQxvValidationResults& results);
HRESULT ValidateExpressionArgument(CQxvDSRulesOM& self, LONG lLineIndex, RULES_ARG& arg, QxvValidationFlags& flags,
                                   CQxvValidationResults& results, bool bReadNumbers = false);
void AddRefusedArgument(CQxvDSRulesOM& self, LONG lLineIndex, const RULES_ARG& arg, HRESULT hrRefusal,
                        QxvValidationFlags& flags, CQxvValidationResults& results);
HRESULT LookupValidationMember(CQxvDSRulesOM& self, LONG lKind, const CWideString& label, LONG* plID);

IUnknown* const kNoHandler = nullptr;

constexpr const OLECHAR* kDefaultDescription = u"An error has occurred in Calvora.";

// A checked call that runs under whatever rules function is set.
constexpr LONG kKeepRulesFunction = -1;

enum class Method { Exp, Trans, TransPeriodic, GetRate, DistributeBase, Dynamic, Input, NoInput, Alloc, Con,
                    SetDataWithPOV, SupportsTran };

struct CheckedCall {
  const OLECHAR* name;
  LONG numArgs;
  LONG rulesFunction;
  Method method;
  // What the call is made with in place of an argument that is no literal: a
  // text the method in validation mode takes without a finding and without
  // changing how it checks the others. Null where no text can: the call is
  // then not made.
  const OLECHAR* standIns[5] = {};
  // Kinds by which the literal arguments of a call not made are checked, as
  // the method would check them.
  LONG unmadeKinds[5] = {};
};

constexpr LONG kPov = QXV_ARG_POV;
constexpr LONG kExpression = QXV_ARG_EXPRESSION;
// ORDER: compared in this order; "QX.AbsExp" also serves the table's "QX.ABSExp".
constexpr CheckedCall kCheckedCalls[] = {
    {u"QX.Exp", 1, kKeepRulesFunction, Method::Exp},
    {u"QX.AbsExp", 1, kKeepRulesFunction, Method::Exp},
    // An empty destination names no member to refuse; an empty source stands
    // for the destination; an empty factor is 0.0.
    {u"QX.Trans", 4, QXV_RF_TRANSLATE, Method::Trans, {u"", u"", u"", u""}},
    {u"QX.TransPeriodic", 4, QXV_RF_TRANSLATE, Method::TransPeriodic, {u"", u"", u"", u""}},
    {u"QX.GetRate", 1, kKeepRulesFunction, Method::GetRate},
    // Entity, destination, statement: without an entity the statement is checked once as written; a
    // statement of 0 checks the destination as every statement the call makes does.
    {u"QX.DistributeBase", 3, QXV_RF_ALLOCATE, Method::DistributeBase, {u"", nullptr, u"0"},
     {QXV_ARG_DISTRIBUTION_ENTITY, kPov, kExpression}},
    {u"QX.Dynamic", 1, QXV_RF_DYNAMIC, Method::Dynamic},
    {u"QX.Input", 1, QXV_RF_INPUT, Method::Input},
    {u"QX.NoInput", 1, QXV_RF_NOINPUT, Method::NoInput},
    // Source, destination, list, factor, plug: without a factor or a plug nothing of them is checked.
    {u"QX.Alloc", 5, QXV_RF_ALLOCATE, Method::Alloc, {nullptr, nullptr, nullptr, u"", u""},
     {QXV_ARG_ALLOC_SOURCE, QXV_ARG_ALLOC_DESTINATION, QXV_ARG_ALLOC_ENTITY_LIST, QXV_ARG_ALLOC_FACTOR, kPov}},
    // Destination, factor, nature: a check consolidates no source, so neither is used; a factor
    // beyond the doubles is refused all the same.
    {u"QX.Con", 3, QXV_RF_CONSOLIDATE, Method::Con, {nullptr, u"0", u""}, {kPov, QXV_ARG_AMOUNT}},
    // The amount is not written in validation mode, and the add flag is not passed; one beyond the
    // doubles is refused as a write refuses it.
    {u"QX.SetDataWithPOV", 3, kKeepRulesFunction, Method::SetDataWithPOV, {nullptr, u"0", u"False"},
     {kPov, QXV_ARG_AMOUNT}},
    {u"QX.SupportsTran", 1, QXV_RF_TRANSACTIONS, Method::SupportsTran},
};

// A number argument: the longest leading part that reads as a decimal number
// in the current number format; 0.0 when there is none.
DOUBLE ReadNumber(const CWideString& text) {
  OLECHAR point[8] = u".";
  if (!QxCurrentDecimalPoint(point, 8)) point[0] = u'.', point[1] = 0;
  return QxWideToDouble(text.c_str(), point, nullptr);
}

// An argument passed as a double, as the call receives it: a number
// literal's value as written, else its text read as the call reads it.
DOUBLE ReadNumber(const RULES_ARG& arg) { return arg.bNumber ? arg.dNumber : ReadNumber(arg.strText); }

// Kind 16 tries every dimension in this order.
constexpr LONG kAnyMemberOrder[] = {QXV_ARG_ENTITY,  QXV_ARG_ACCOUNT, QXV_ARG_SCENARIO, QXV_ARG_YEAR,
                                    QXV_ARG_PERIOD,  QXV_ARG_VIEW,    QXV_ARG_VALUE,    QXV_ARG_ICP,
                                    QXV_ARG_CUSTOM1, QXV_ARG_CUSTOM2, QXV_ARG_CUSTOM3,  QXV_ARG_CUSTOM4};

// A failed comparison fails the check: it says nothing of the argument.
bool IsAtPOV(const CWideString& text, LONG whereLine = __builtin_LINE()) {
  return QxvIsPOVKeyword(text, kQxSourceFile, whereLine);
}

}  // namespace

void QxvValidationFlags::Raise(LONG lSeverity) noexcept {
  if (lSeverity == 1)
    errors = VARIANT_TRUE;
  else if (lSeverity == 2)
    warnings = VARIANT_TRUE;
  else
    info = VARIANT_TRUE;
}

void QxvValidationFlags::Merge(const QxvValidationFlags& other) noexcept {
  if (other.errors) errors = VARIANT_TRUE;
  if (other.warnings) warnings = VARIANT_TRUE;
  if (other.info) info = VARIANT_TRUE;
}

CWideString QxvFormatFinding(const CWideString& format, LONG lLineNumber, const CWideString& text) {
  const std::u16string& f = format.Str();
  std::u16string out;
  out.reserve(f.size() + text.GetLength() + 12);
  bool numberDone = false, textDone = false;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == u'%' && i + 1 < f.size()) {
      if (!numberDone && f[i + 1] == u'd') {
        for (char c : std::to_string(lLineNumber)) out += static_cast<char16_t>(c);
        numberDone = true;
        ++i;
        continue;
      }
      if (!textDone && f[i + 1] == u's') {
        out += text.Str();
        textDone = true;
        ++i;
        continue;
      }
    }
    out += f[i];
  }
  return CWideString(std::move(out));
}

// ---- the result arrays ---------------------------------------------------------------

BOOL CQxvValidationResults::Create() noexcept {
  Destroy();
  return m_lineNumbers.Create(VT_ARRAY | VT_I4, 0, 0) && m_severities.Create(VT_ARRAY | VT_I4, 0, 0) &&
         m_descriptions.Create(0, 0) && m_scripts.Create(0, 0) && m_details.Create(0, 0);
}

BOOL CQxvValidationResults::Add(LONG lLineNumber, LONG lSeverity, const CWideString& description,
                                const CWideString& script, const CWideString& details) noexcept {
  try {
    m_findings.push_back(Finding{lLineNumber, lSeverity, description, script, details});
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

BOOL CQxvValidationResults::HandOver(VARIANT* pLineNumbers, VARIANT* pSeverities, VARIANT* pDescriptions,
                                     VARIANT* pScripts, VARIANT* pDetails) noexcept {
  const LONG n = Count();
  if (!m_lineNumbers.GetArray() || !m_severities.GetArray() || !m_descriptions.GetArray() ||
      !m_scripts.GetArray() || !m_details.GetArray())
    return FALSE;
  if (!m_lineNumbers.SetSize(n) || !m_severities.SetSize(n) || !m_descriptions.SetSize(n) ||
      !m_scripts.SetSize(n) || !m_details.SetSize(n))
    return FALSE;
  for (LONG i = 0; i < n; ++i) {
    const Finding& f = m_findings[static_cast<size_t>(i)];
    if (!m_lineNumbers.SetAtI4(i, f.line, FALSE) || !m_severities.SetAtI4(i, f.severity, FALSE) ||
        !m_descriptions.SetAt(i, f.description) || !m_scripts.SetAt(i, f.script) || !m_details.SetAt(i, f.details))
      return FALSE;
  }
  VARIANT v[5];
  if (!m_lineNumbers.ToVariant(&v[0]) || !m_severities.ToVariant(&v[1]) || !m_descriptions.ToVariant(&v[2]) ||
      !m_scripts.ToVariant(&v[3]) || !m_details.ToVariant(&v[4]))
    return FALSE;
  *pLineNumbers = v[0];
  *pSeverities = v[1];
  *pDescriptions = v[2];
  *pScripts = v[3];
  *pDetails = v[4];
  m_lineNumbers.Detach();
  m_severities.Detach();
  m_descriptions.Detach();
  m_scripts.Detach();
  m_details.Detach();
  m_findings.clear();
  return TRUE;
}

void CQxvValidationResults::Destroy() noexcept {
  m_lineNumbers.Destroy();
  m_severities.Destroy();
  m_descriptions.Destroy();
  m_scripts.Destroy();
  m_details.Destroy();
  m_findings.clear();
}

// ---- texts -----------------------------------------------------------------------------------

HRESULT CQxvDSRulesOM::DescribeHResult(HRESULT hr, CWideString& description) {
  description.Empty();
  if (!m_pSystemInfo) return QXV_E_NOINTERFACE;
  // Each text is freed however the request ends, also when it throws.
  CQxScopedBSTR pending;
  GetErrorInfoDescription(pending.Put());
  QxScopedVariant text, details;
  try {
    const CQxScopedBSTR defaultText{CWideString(kDefaultDescription)};
    HRESULT result = defaultText.Get() ? m_pSystemInfo->GetErrorDescription(m_lResourceLanguageID, hr, pending.Get(),
                                                                            defaultText.Get(), text.Put(),
                                                                            details.Put())
                                       : E_OUTOFMEMORY;
    const VARIANT& t = text.Get();
    if (SUCCEEDED(result) && t.vt == VT_BSTR && t.bstrVal) description = CWideString(t.bstrVal, SysStringLen(t.bstrVal));
    return result;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CQxvDSRulesOM::AddValidationMessage(LONG lLineIndex, LONG lSeverity, const CWideString& text,
                                            const CWideString& script, const CWideString& details,
                                            CQxvValidationResults& results) {
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    LONG id = kQxvMsgFormatInformation;
    const OLECHAR* fallback = u"Line %d, Information: %s";
    if (lSeverity == 1) {
      id = kQxvMsgFormatError;
      fallback = u"Line %d, Error: %s";
    } else if (lSeverity == 2) {
      id = kQxvMsgFormatWarning;
      fallback = u"Line %d, Warning: %s";
    }
    CWideString format;
    HRESULT hr = m_messageTexts.FindString(format, m_lResourceLanguageID, id, fallback);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (!results.Add(lLineIndex + 1, lSeverity, QxvFormatFinding(format, lLineIndex + 1, text), script, details))
      QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
  });
}

namespace {

// The same with the text of a message ID (empty when there is none).
HRESULT AddValidationMessageByID(CQxvDSRulesOM& self, LONG lLineIndex, LONG lSeverity, LONG lMessageID,
                                 const CWideString& script, const CWideString& details,
                                 CQxvValidationResults& results) {
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    CWideString text;
    HRESULT hr = self.m_messageTexts.FindString(text, self.m_lResourceLanguageID, lMessageID, nullptr);
    if (FAILED(hr)) QX_PASS_ON(hr);
    hr = self.AddValidationMessage(lLineIndex, lSeverity, text, script, details, results);
    if (FAILED(hr)) QX_PASS_ON(hr);
  });
}

}  // namespace

// ---- the checks ------------------------------------------------------------------------------

HRESULT CQxvDSRulesOM::ValidateArgument(LONG lLineIndex, const CWideString& line, RULES_ARG& arg,
                                        QxvValidationFlags& flags, CQxvValidationResults& results) {
  flags.Clear();
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    BOOL literal = FALSE;
    HRESULT hr = ReadArgumentLiteral(arg, &literal);
    if (FAILED(hr)) QX_PASS_ON(hr);
    if (!literal) {
      // A variable or an expression: only its value at run time can be
      // checked. The finding shows the argument, not its statement, which
      // may hold thousands of calls.
      (void)line;
      hr = AddValidationMessageByID(*this, lLineIndex, 3, kQxvMsgNotLiteral, arg.strText, arg.strText, results);
      if (FAILED(hr)) QX_PASS_ON(hr);
      flags.Raise(3);
      return;
    }
    hr = ValidateLiteralArgument(*this, lLineIndex, arg, flags, results);
    if (FAILED(hr)) QX_PASS_ON(hr);
  });
}

namespace {

HRESULT ValidateLiteralArgument(CQxvDSRulesOM& self, LONG lLineIndex, RULES_ARG& arg, QxvValidationFlags& flags,
                                CQxvValidationResults& results) {
  flags.Clear();
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    QxvValidationFlags f;
    HRESULT hr = S_OK;
    const LONG kind = arg.lKind;
    if (kind == QXV_ARG_POV || kind == QXV_ARG_UNIT_FREE_POV) {
      hr = self.ValidatePOVArgument(lLineIndex, arg, f, results);
    } else if (kind == QXV_ARG_NODE_POV) {
      if (!IsAtPOV(arg.strText)) hr = self.ValidatePOVArgument(lLineIndex, arg, f, results);
    } else if ((kind >= QXV_ARG_ENTITY && kind <= QXV_ARG_ANY_MEMBER) ||
               ((kind == QXV_ARG_PERIOD_OR_CURRENT || kind == QXV_ARG_DISTRIBUTION_ENTITY) && !arg.strText.IsEmpty())) {
      hr = ValidateMemberArgument(self, lLineIndex, arg, f, results);
    } else if (kind >= QXV_ARG_SCENARIO_TOP && kind <= QXV_ARG_CUSTOM4_TOP) {
      if (IsAtPOV(arg.strText) || arg.strText.IsEmpty()) {
      } else if (arg.strText.Find(u'#') != CWideString::npos) {
        hr = self.ValidatePOVArgument(lLineIndex, arg, f, results);
      } else {
        hr = ValidateMemberArgument(self, lLineIndex, arg, f, results);
      }
    } else if ((kind >= QXV_ARG_ENTITY_LIST && kind <= 28) || kind == QXV_ARG_ALLOC_ENTITY_LIST) {
      hr = ValidateMemberListArgument(self, lLineIndex, arg, f, results);
    } else if (kind == QXV_ARG_EXPRESSION) {
      hr = ValidateExpressionArgument(self, lLineIndex, arg, f, results);
    } else if (kind == QXV_ARG_ALLOC_FACTOR || kind == QXV_ARG_ALLOC_SOURCE || kind == QXV_ARG_ALLOC_DESTINATION) {
      // As QX.Alloc takes them: cleaned of tabs and outer blanks, a factor none when nothing is
      // left and a source or destination refused; the destination is parsed cleaned, the source
      // read as written.
      RULES_ARG cleaned{QXV_ARG_POV, arg.strText};
      cleaned.strText.Remove(u'\t');
      QxTrimBlanks(cleaned.strText);
      if (kind == QXV_ARG_ALLOC_FACTOR) {
        if (!cleaned.strText.IsEmpty()) hr = ValidateExpressionArgument(self, lLineIndex, arg, f, results, true);
      } else if (cleaned.strText.IsEmpty()) {
        const HRESULT refusal = kind == QXV_ARG_ALLOC_SOURCE ? QXV_E_ALLOC_SOURCE : QXV_E_OUTSIDE_DATAUNIT;
        AddRefusedArgument(self, lLineIndex, arg, refusal, f, results);
      } else {
        hr = self.ValidatePOVArgument(lLineIndex, kind == QXV_ARG_ALLOC_SOURCE ? arg : cleaned, f, results);
      }
    } else if (kind == QXV_ARG_AMOUNT) {
      // Read as the call reads it; only one beyond the doubles is refused, as a write refuses it.
      if (!std::isfinite(ReadNumber(arg))) AddRefusedArgument(self, lLineIndex, arg, E_INVALIDARG, f, results);
    }
    if (FAILED(hr)) QX_PASS_ON(hr);
    flags.Merge(f);
  });
}

}  // namespace

HRESULT CQxvDSRulesOM::ValidatePOVArgument(LONG lLineIndex, RULES_ARG& arg, QxvValidationFlags& flags,
                                           CQxvValidationResults& results) {
  flags.Clear();
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    LONG id[13];
    std::fill(std::begin(id), std::end(id), -1);
    CWideString pov = arg.strText;  // the parser trims its text in place
    const QxResourceWatch watch;
    HRESULT parseHr = GetIDsFromPOVString(pov, FALSE, &id[0], &id[1], &id[2], &id[3], &id[4], &id[5], &id[6],
                                          &id[7], &id[8], &id[9], &id[10], &id[11], &id[12], FALSE, FALSE);
    if (watch.Lacked(parseHr)) QX_PASS_ON(parseHr);
    HRESULT hr = S_OK;
    if (FAILED(parseHr)) {
      CWideString description;
      hr = DescribeHResult(parseHr, description);
      if (FAILED(hr)) QX_PASS_ON(hr);
      hr = AddValidationMessageByID(*this, lLineIndex, 1, kQxvMsgBadArgument, arg.strText, description, results);
      if (FAILED(hr)) QX_PASS_ON(hr);
      flags.Raise(1);
      return;
    }
    // Without the current data unit filled in, only what the POV names differs from -1.
    if (arg.lKind == QXV_ARG_UNIT_FREE_POV &&
        (id[0] != -1 || id[1] != -1 || id[2] != -1 || id[4] != -1 || id[5] != -1 || id[6] != -1)) {
      CWideString details;
      hr = m_messageTexts.FindString(details, m_lResourceLanguageID, kQxvMsgNamesDataUnit, nullptr);
      if (FAILED(hr)) QX_PASS_ON(hr);
      hr = AddValidationMessageByID(*this, lLineIndex, 1, kQxvMsgBadArgument, arg.strText, details, results);
      if (FAILED(hr)) QX_PASS_ON(hr);
      flags.Raise(1);
    }
  });
}

namespace {

// The label lookup of a member kind (16: every dimension in turn); raises
// 0x80042800 for a kind that names no dimension.
HRESULT LookupValidationMember(CQxvDSRulesOM& self, LONG lKind, const CWideString& label, LONG* plID) {
  *plID = -1;
  switch (lKind) {
    case QXV_ARG_ENTITY:
    case QXV_ARG_ENTITY_TOP:
      return self.m_pEntityObj->GetMemberID(label, plID);  // also for the rows of QX.Parent
    case QXV_ARG_DISTRIBUTION_ENTITY: {
      // As QX.DistributeBase looks it up: in the entity tree, where "ALL" names no entity.
      if (QxEqualsNoCase(label.Str(), u"ALL")) return QXV_E_BAD_ENTITY;
      CQxScopedBSTR text{label};
      if (!text.Get()) QX_RAISE(QXV_E_OUTOFMEMORY, u"");
      return self.m_pEntitiesTree->GetItemID(text.Get(), plID);
    }
    case QXV_ARG_ACCOUNT:
    case QXV_ARG_ACCOUNT_TOP:
      return self.m_pAccountObj->GetMemberID(label, plID);
    case QXV_ARG_CUSTOM1:
    case QXV_ARG_CUSTOM2:
    case QXV_ARG_CUSTOM3:
    case QXV_ARG_CUSTOM4:
      return self.m_pCustomObj[lKind - QXV_ARG_CUSTOM1]->GetMemberID(label, plID);
    case QXV_ARG_CUSTOM1_TOP:
    case QXV_ARG_CUSTOM2_TOP:
    case QXV_ARG_CUSTOM3_TOP:
    case QXV_ARG_CUSTOM4_TOP:
      return self.m_pCustomObj[lKind - QXV_ARG_CUSTOM1_TOP]->GetMemberID(label, plID);
    case QXV_ARG_SCENARIO:
    case QXV_ARG_SCENARIO_TOP:
      return self.m_pScenarioObj->GetMemberID(label, plID);
    case QXV_ARG_PERIOD:
    case QXV_ARG_PERIOD_OR_CURRENT:
      return self.m_pPeriodObj->GetMemberID(label, plID);
    case QXV_ARG_YEAR:
      return self.m_pYearObj->GetMemberID(label, plID);
    case QXV_ARG_ICP:
    case QXV_ARG_ICP_TOP:
      return self.m_pICPObj->GetMemberID(label, plID);
    case QXV_ARG_VALUE:
      return self.m_pValueObj->GetMemberID(label, plID);
    case QXV_ARG_VIEW:
      return self.m_pViewObj->GetMemberID(label, plID);
    case QXV_ARG_ANY_MEMBER: {
      // The first dimension that knows the label; else the last lookup's answer counts.
      HRESULT hr = S_OK;
      for (LONG kind : kAnyMemberOrder) {
        hr = LookupValidationMember(self, kind, label, plID);
        if (SUCCEEDED(hr) && *plID != -1) break;
      }
      return hr;
    }
    default:
      break;
  }
  throw CQMRException(QXV_E_UNEXPECTED, __LINE__, 1, 1, kQxSourceFile, u"", u"");
}

HRESULT ValidateMemberArgument(CQxvDSRulesOM& self, LONG lLineIndex, RULES_ARG& arg, QxvValidationFlags& flags,
                               CQxvValidationResults& results) {
  flags.Clear();
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    LONG id = -1;
    const QxResourceWatch watch;
    const HRESULT lookupHr = LookupValidationMember(self, arg.lKind, arg.strText, &id);
    if (watch.Lacked(lookupHr)) QX_PASS_ON(lookupHr);
    if (SUCCEEDED(lookupHr) && id != -1) return;
    HRESULT hr = S_OK;
    if (SUCCEEDED(lookupHr)) {
      hr = AddValidationMessageByID(self, lLineIndex, 1, kQxvMsgBadArgument, arg.strText, CWideString(), results);
    } else {
      CWideString description;
      hr = self.DescribeHResult(lookupHr, description);
      if (FAILED(hr)) QX_PASS_ON(hr);
      hr = self.AddValidationMessage(lLineIndex, 1, description, arg.strText, CWideString(), results);
    }
    if (FAILED(hr)) QX_PASS_ON(hr);
    flags.Raise(1);
  });
}

HRESULT ValidateMemberListArgument(CQxvDSRulesOM& self, LONG lLineIndex, RULES_ARG& arg, QxvValidationFlags& flags,
                                   CQxvValidationResults& results) {
  flags.Clear();
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    CQxScopedBSTR top{CWideString(u"")};
    CQxScopedBSTR list{arg.strText};
    if (!top.Get() || !list.Get()) QX_RAISE(QXV_E_OUTOFMEMORY, u"");
    VARIANT members;
    VariantInit(&members);
    const QxResourceWatch watch;
    HRESULT listHr = S_OK;
    switch (arg.lKind) {
      case QXV_ARG_ENTITY_LIST:
        listHr = static_cast<IQxvRulesOMEntities*>(self.m_pEntityObj.Get())->List(top.Get(), list.Get(), &members);
        break;
      case QXV_ARG_ACCOUNT_LIST:
        listHr = static_cast<IQxvRulesOMAccounts*>(self.m_pAccountObj.Get())->List(top.Get(), list.Get(), &members);
        break;
      case QXV_ARG_CUSTOM1_LIST:
      case QXV_ARG_CUSTOM2_LIST:
      case QXV_ARG_CUSTOM3_LIST:
      case QXV_ARG_CUSTOM4_LIST:
        listHr = static_cast<IQxvRulesOMCustom*>(self.m_pCustomObj[arg.lKind - QXV_ARG_CUSTOM1_LIST].Get())
                     ->List(top.Get(), list.Get(), &members);
        break;
      case QXV_ARG_SCENARIO_LIST:
        listHr = static_cast<IQxvRulesOMScenarios*>(self.m_pScenarioObj.Get())->List(top.Get(), list.Get(), &members);
        break;
      case QXV_ARG_ICP_LIST:
        listHr = static_cast<IQxvRulesOMICPs*>(self.m_pICPObj.Get())->List(top.Get(), list.Get(), &members);
        break;
      case QXV_ARG_ALLOC_ENTITY_LIST: {
        // As QX.Alloc takes it: cleaned, "[Base]", else a list the host's member-list service knows.
        CWideString name(arg.strText);
        name.Remove(u'\t');
        QxTrimBlanks(name);
        if (name.CompareNoCase(u"[Base]") == 0) break;
        try {
          QxvListWork work;
          QxvListFromService(self.m_pIUnkMemberList, kQxvEntityDimension, name, false, QxvListTop{}, work,
                             kQxSourceFile, __LINE__);
        } catch (const CQMRException& e) {
          if (e.m_hr == QXV_E_OUTOFMEMORY) throw;
          listHr = e.m_hr;
        }
        break;
      }
      default:
        QX_RAISE(QXV_E_UNEXPECTED, u"");
    }
    VariantClear(&members);
    if (watch.Lacked(listHr)) QX_PASS_ON(listHr);
    if (SUCCEEDED(listHr)) return;
    HRESULT hr =
        AddValidationMessageByID(self, lLineIndex, 1, kQxvMsgBadMemberList, arg.strText, CWideString(), results);
    if (FAILED(hr)) QX_PASS_ON(hr);
    flags.Raise(1);
  });
}

// An expression that does not tokenize, or whose operands are not one more
// than its operators, is a finding as a POV that does not parse is; each POV
// operand is checked as a POV argument. With bReadNumbers, as QX.Alloc
// evaluates its factor: a number that the call cannot read (one beyond the
// doubles) is a finding too.
HRESULT ValidateExpressionArgument(CQxvDSRulesOM& self, LONG lLineIndex, RULES_ARG& arg, QxvValidationFlags& flags,
                                   CQxvValidationResults& results, bool bReadNumbers) {
  flags.Clear();
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    CWideString rest(arg.strText);  // the tokenizer consumes its text
    CStringArray tokens;
    CByteArray kinds;
    // A text the tokenizer could not read for want of memory is no finding.
    const QxResourceWatch watch;
    HRESULT parseHr = QxParseExpression(rest, tokens, kinds, nullptr, TRUE, FALSE);
    if (watch.Lacked(parseHr)) QX_PASS_ON(parseHr);
    const auto operators = std::count(kinds.begin(), kinds.end(), BYTE{QXV_TOKEN_OPERATOR});
    if (SUCCEEDED(parseHr) && operators + 1 != static_cast<std::ptrdiff_t>(kinds.size()) - operators)
      parseHr = QXV_E_OPERAND_COUNT;
    for (size_t i = 0; bReadNumbers && SUCCEEDED(parseHr) && i < kinds.size(); ++i) {
      if (kinds[i] != QXV_TOKEN_NUMBER) continue;
      try {
        (void)CQxvDSRulesOM::ReadNumberLiteral(tokens[i].c_str(), tokens[i].c_str());
      } catch (const CQMRException& e) {
        parseHr = e.m_hr;
      }
    }
    if (FAILED(parseHr)) return AddRefusedArgument(self, lLineIndex, arg, parseHr, flags, results);
    HRESULT hr = S_OK;
    for (size_t i = 0; i < kinds.size(); ++i) {
      if (kinds[i] != QXV_TOKEN_POV) continue;
      RULES_ARG operand;
      operand.lKind = QXV_ARG_POV;
      operand.strText = tokens[i];
      QxvValidationFlags f;
      hr = self.ValidatePOVArgument(lLineIndex, operand, f, results);
      if (FAILED(hr)) QX_PASS_ON(hr);
      flags.Merge(f);
    }
  });
}

// A literal refused as the call would refuse it: a finding on the argument,
// with the description of the call's code. Raises what fails.
void AddRefusedArgument(CQxvDSRulesOM& self, LONG lLineIndex, const RULES_ARG& arg, HRESULT hrRefusal,
                        QxvValidationFlags& flags, CQxvValidationResults& results) {
  CWideString description;
  HRESULT hr = self.DescribeHResult(hrRefusal, description);
  if (FAILED(hr)) QX_PASS_ON(hr);
  hr = AddValidationMessageByID(self, lLineIndex, 1, kQxvMsgBadArgument, arg.strText, description, results);
  if (FAILED(hr)) QX_PASS_ON(hr);
  flags.Raise(1);
}

}  // namespace

HRESULT CQxvDSRulesOM::ValidateByCall(LONG lLineIndex, const CWideString& line, LONG lRow, const CWideString& name,
                                      LONG lNumArgs, RULES_ARG* args, QxvValidationFlags& flags,
                                      CQxvValidationResults& results) {
  flags.Clear();
  (void)lRow;
  return QxRunMethod(kNoHandler, QX_CATCH_LADDER(false, QXV_E_VALIDATE_UNEXPECTED), [&](HRESULT&) {
    if (!args || lNumArgs < 0 || lNumArgs > kQxvNumRulesArgs) QX_RAISE(QXV_E_UNEXPECTED, u"");
    HRESULT hr = S_OK;
    const CheckedCall* call = nullptr;
    for (const CheckedCall& c : kCheckedCalls) {
      if (name.CompareNoCase(c.name) == 0) {
        call = &c;
        break;
      }
    }
    // Only literal arguments can be passed to the method. The first other
    // one is an information finding; the literal ones are still checked as
    // the call checks them, so a misspelt POV beside a variable is found: by
    // the call made with a stand-in for each other one, or, where an
    // argument has none, by their kinds.
    BOOL literal[kQxvNumRulesArgs] = {};
    LONG other = -1;
    bool standIns = call != nullptr;
    for (LONG k = 0; k < lNumArgs; ++k) {
      hr = ReadArgumentLiteral(args[k], &literal[k]);
      if (FAILED(hr)) QX_PASS_ON(hr);
      if (literal[k]) continue;
      if (other < 0) other = k;
      standIns = standIns && k < static_cast<LONG>(std::size(call->standIns)) && call->standIns[k];
    }
    if (other >= 0) {
      hr = AddValidationMessageByID(*this, lLineIndex, 3, kQxvMsgNotLiteral, args[other].strText, args[other].strText,
                                    results);
      if (FAILED(hr)) QX_PASS_ON(hr);
      flags.Raise(3);
      for (LONG k = 0; k < lNumArgs; ++k) {
        RULES_ARG& arg = args[k];
        if (standIns) {
          if (!literal[k]) arg.strText = call->standIns[k];
          continue;
        }
        if (!literal[k]) continue;
        if (arg.lKind == QXV_ARG_NONE && call && k < static_cast<LONG>(std::size(call->unmadeKinds)))
          arg.lKind = call->unmadeKinds[k];
        if (arg.lKind == QXV_ARG_NONE) continue;
        QxvValidationFlags argFlags;
        hr = ValidateLiteralArgument(*this, lLineIndex, arg, argFlags, results);
        if (FAILED(hr)) QX_PASS_ON(hr);
        flags.Merge(argFlags);
      }
      if (!standIns) return;
    }
    m_lValidationMode = QXV_VALIDATION_SYNTAX;
    if (!call || call->numArgs != lNumArgs) QX_RAISE(QXV_E_UNEXPECTED, u"");
    // In validation mode the rules-function gates are open, but each method
    // runs as under the rules function it belongs to; the one before comes
    // back afterwards, so no finding depends on the calls checked before it.
    struct RestoreRulesFunction {
      LONG& field;
      const LONG saved;
      ~RestoreRulesFunction() { field = saved; }
    } restore{m_lRulesFunction, m_lRulesFunction};
    if (call->rulesFunction != kKeepRulesFunction) m_lRulesFunction = call->rulesFunction;

    CQxScopedBSTR a0{args[0].strText}, a1{args[1].strText}, a2{args[2].strText}, a3{args[3].strText},
        a4{args[4].strText};
    // A copy that could not be made would hand the method an empty argument
    // and turn a lack of memory into a finding on a sound line.
    const CQxScopedBSTR* copies[] = {&a0, &a1, &a2, &a3, &a4};
    for (LONG k = 0; k < 5; ++k)
      if (!copies[k]->Get() && !args[k].strText.IsEmpty()) QX_RAISE(QXV_E_OUTOFMEMORY, u"");
    IQxvDSRulesOM* self = this;  // through the interface, as a script calls it
    const QxResourceWatch watch;
    HRESULT callHr = S_OK;
    switch (call->method) {
      case Method::Exp: callHr = self->Exp(a0.Get()); break;
      case Method::Trans: callHr = self->Trans(a0.Get(), a1.Get(), a2.Get(), a3.Get()); break;
      case Method::TransPeriodic: callHr = self->TransPeriodic(a0.Get(), a1.Get(), a2.Get(), a3.Get()); break;
      case Method::GetRate: {
        DOUBLE rate = 0.0;
        callHr = self->GetRate(a0.Get(), &rate);
        break;
      }
      case Method::DistributeBase: callHr = self->DistributeBase(a0.Get(), a1.Get(), a2.Get()); break;
      case Method::Dynamic: callHr = self->Dynamic(a0.Get()); break;
      case Method::Input: callHr = self->Input(a0.Get()); break;
      case Method::NoInput: callHr = self->NoInput(a0.Get()); break;
      case Method::Alloc: callHr = self->Alloc(a0.Get(), a1.Get(), a2.Get(), a3.Get(), a4.Get()); break;
      case Method::Con: callHr = self->Con(a0.Get(), ReadNumber(args[1]), a2.Get()); break;
      case Method::SetDataWithPOV:
        callHr = self->SetDataWithPOV(a0.Get(), ReadNumber(args[1]), FALSE);
        break;
      case Method::SupportsTran: callHr = self->SupportsTran(a0.Get()); break;
    }
    if (SUCCEEDED(callHr)) return;
    // The method reported its failure; one for want of resources fails the check.
    if (watch.Lacked(callHr)) QX_PASS_ON(callHr);
    CWideString description;
    hr = DescribeHResult(callHr, description);
    if (FAILED(hr)) QX_PASS_ON(hr);
    hr = AddValidationMessageByID(*this, lLineIndex, 1, kQxvMsgCallFailed, line, description, results);
    if (FAILED(hr)) QX_PASS_ON(hr);
    flags.Raise(1);
  });
}
