// ValidateVBScriptTests.cpp - the rule-file check: the rule-function table,
// the entry point's guards and modes, decoding, the line store and comment
// rules, the call finder and argument splitter, the argument checks, the
// checks by call and the findings' texts.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Validation/CQxvDSRulesOMValidateVBScript.h"
#include "DimensionScriptFixture.h"
#include "QMRRulesInfo.h"
#include "QxFailingNew.h"

using namespace qx_sample;

namespace {

// ---- bytes of a rule file ------------------------------------------------------------------

// The bytes of a literal, zeros inside included.
#define QX_BYTES(s) std::string(s, sizeof(s) - 1)

std::string Latin1(const std::u16string& text) {  // Windows-1252 for the characters the tests use
  std::string out;
  for (char16_t c : text) out += static_cast<char>(c);
  return out;
}
std::string Utf16(const std::u16string& text, bool bigEndian, bool mark) {
  std::string out;
  auto put = [&](char16_t c) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  if (mark) put(0xFEFF);
  for (char16_t c : text) put(c);
  return out;
}
std::string Utf8(const std::u16string& text, bool mark) { return (mark ? "\xEF\xBB\xBF" : "") + QxToUtf8(text.c_str()); }

// A VT_ARRAY|VT_UI1 VARIANT of the bytes, freed at the end of the scope.
class RuleBytes {
 public:
  explicit RuleBytes(const std::string& bytes, LONG lowerBound = 0) {
    VariantInit(&m_v);
    SAFEARRAYBOUND b{static_cast<ULONG>(bytes.size()), lowerBound};
    m_v.vt = VT_ARRAY | VT_UI1;
    m_v.parray = SafeArrayCreate(VT_UI1, 1, &b);
    void* data = nullptr;
    if (!bytes.empty() && SUCCEEDED(SafeArrayAccessData(m_v.parray, &data))) {
      std::memcpy(data, bytes.data(), bytes.size());
      SafeArrayUnaccessData(m_v.parray);
    }
  }
  ~RuleBytes() { VariantClear(&m_v); }
  RuleBytes(const RuleBytes&) = delete;
  RuleBytes& operator=(const RuleBytes&) = delete;
  const VARIANT& Get() const { return m_v; }

 private:
  VARIANT m_v;
};

struct Finding {
  LONG line;
  LONG severity;
  std::string description, script, details;
  bool operator==(const Finding&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Finding& f) {
  return os << "{" << f.line << ", " << f.severity << ", \"" << f.description << "\", \"" << f.script << "\", \""
            << f.details << "\"}";
}

struct Outcome {
  HRESULT hr = E_FAIL;
  VARIANT_BOOL errors = 1, warnings = 1, info = 1;
  VARTYPE types[5] = {};
  std::vector<Finding> findings;
};

std::vector<LONG> Longs(const VARIANT& v) {
  std::vector<LONG> out;
  CQxSafeArray a;
  LONG lower = 0, upper = 0, count = 0;
  if (v.vt == VT_EMPTY || !a.Attach(v, lower, upper, count)) return out;
  EXPECT_EQ(lower, 0);
  for (LONG i = 0; i < count; ++i) {
    LONG x = 0;
    EXPECT_TRUE(a.GetAtI4(i, &x));
    out.push_back(x);
  }
  a.Detach();
  return out;
}
std::vector<std::string> Texts(const VARIANT& v) {
  std::vector<std::string> out;
  CQxBSTRArray a;
  LONG lower = 0, upper = 0, count = 0;
  if (v.vt == VT_EMPTY || !a.Attach(v, lower, upper, count)) return out;
  EXPECT_EQ(lower, 0);
  for (LONG i = 0; i < count; ++i) {
    CWideString s;
    EXPECT_TRUE(a.GetAt(i, s));
    out.push_back(U8(s.Str()));
  }
  a.Detach();
  return out;
}

// The texts the in-memory system-information component gives.
const std::string kBadArgument = "The point of view or member is not valid.";
const std::string kNotLiteral = "The argument is not a quoted text; it was not checked.";
const std::string kCallFailed = "The function failed.";
const std::string kBadAccount = "Account label not in the dimension, or the account is missing or open.";

std::string ErrorText(LONG line, const std::string& text) { return "Line " + std::to_string(line) + ", Error: " + text; }
std::string InfoText(LONG line, const std::string& text) {
  return "Line " + std::to_string(line) + ", Information: " + text;
}
// How the sample's system-information component describes a code.
std::string Describe(HRESULT hr) {
  if (hr == QXV_E_UNEXPECTED)
    return "The call could not be checked: an argument is missing, a quote or parenthesis is left open, or the "
           "operation failed unexpectedly.";
  if (hr == QXV_E_ARGUMENT_COUNT) return "The function is given another number of arguments than it takes.";
  if (hr == E_INVALIDARG) return "One or more arguments are not valid.";
  if (hr == QXV_E_VALIDATE_UNEXPECTED)
    return "The rule file cannot be checked here: it holds a NUL character (is it UTF-16 text without a "
           "byte-order mark?), or an argument is missing after a comma.";
  std::string m = QxHResultMeaning(hr);
  m[0] = static_cast<char>(std::toupper(m[0]));
  return m + ".";
}

// A sales cell of the sample that a rule may write.
constexpr const char16_t* kSalesCell = u"A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None";

// A rules object on the sample application's first data unit (East, USD).
class ValidateVBScriptTest : public DimensionScriptTest {
 protected:
  // live, when given, hears true just before the call and false just after it.
  Outcome Run(const VARIANT& rules, LONG language = 0x0409, void (*live)(bool) = nullptr) {
    Outcome o;
    VARIANT v[5];
    for (VARIANT& x : v) {
      VariantInit(&x);
      x.vt = VT_I4;  // in/out: whatever the caller held is cleared
    }
    if (live) live(true);
    o.hr = m_rules->ValidateVBScript(language, rules, &o.errors, &o.warnings, &o.info, &v[0], &v[1], &v[2], &v[3],
                                     &v[4]);
    if (live) live(false);
    for (int i = 0; i < 5; ++i) o.types[i] = v[i].vt;
    const std::vector<LONG> lines = Longs(v[0]), severities = Longs(v[1]);
    const std::vector<std::string> descriptions = Texts(v[2]), scripts = Texts(v[3]), details = Texts(v[4]);
    EXPECT_TRUE(lines.size() == severities.size() && lines.size() == descriptions.size() &&
                lines.size() == scripts.size() && lines.size() == details.size());
    for (size_t i = 0; i < lines.size() && i < details.size(); ++i)
      o.findings.push_back({lines[i], severities[i], descriptions[i], scripts[i], details[i]});
    for (VARIANT& x : v) VariantClear(&x);
    return o;
  }
  Outcome RunBytes(const std::string& bytes) { return Run(RuleBytes(bytes).Get()); }
  Outcome RunText(const std::u16string& text) { return RunBytes(Latin1(text)); }

  // Every mode back at 0 and no data unit.
  void ExpectModesOffAndNoDataUnit() {
    CQxvDSRulesOM& r = *m_rules;
    EXPECT_EQ(r.m_lValidationMode, 0);
    for (LONG mode : {r.m_pScenarioObj->m_lValidationMode, r.m_pYearObj->m_lValidationMode,
                      r.m_pPeriodObj->m_lValidationMode, r.m_pViewObj->m_lValidationMode,
                      r.m_pEntityObj->m_lValidationMode, r.m_pParentObj->m_lValidationMode,
                      r.m_pValueObj->m_lValidationMode, r.m_pAccountObj->m_lValidationMode,
                      r.m_pICPObj->m_lValidationMode, r.m_pCustomObj[0]->m_lValidationMode,
                      r.m_pCustomObj[1]->m_lValidationMode, r.m_pCustomObj[2]->m_lValidationMode,
                      r.m_pCustomObj[3]->m_lValidationMode, r.m_pAppSettingsObj->m_lValidationMode,
                      r.m_pNodeObj->m_lValidationMode, r.m_pCurrencyObj->m_lValidationMode})
      EXPECT_EQ(mode, 0);
    for (LONG id : {r.m_lScenario, r.m_lYear, r.m_lPeriod, r.m_lEntity, r.m_lParent, r.m_lValue, r.m_lDefaultView})
      EXPECT_EQ(id, -1);
    for (LONG id : r.m_lConsolSource) EXPECT_EQ(id, -1);
    EXPECT_EQ(r.m_dConsolSourceData, 0.0);
  }
};

// ---- the rule-function table --------------------------------------------------------------------

TEST(RuleFunctionTableTest, HoldsTheRowsInOrderWithTheirCountsAndKinds) {
  // The names in table order, and the columns by the rule for a dimension
  // object's function with the listed exceptions.
  const std::vector<std::u16string> names = {
      u"QX.Exp", u"QX.Con", u"QX.GetCell", u"QX.TransPeriodic", u"QX.Trans", u"QX.Node.PCon", u"QX.Node.Method",
      u"QX.GetCellNoData", u"QX.Clear", u"QX.NoInput", u"QX.Input", u"QX.OpenDataUnit", u"QX.ImpactFutureStatus",
      u"QX.Scenario.NumPeriods", u"QX.Account.UD1", u"QX.Account.UD2", u"QX.Account.UD3", u"QX.Scenario.UD1",
      u"QX.Scenario.UD2", u"QX.Scenario.UD3", u"QX.Entity.UD1", u"QX.Entity.UD2", u"QX.Entity.UD3",
      u"QX.Parent.UD1", u"QX.Parent.UD2", u"QX.Parent.UD3", u"QX.Custom1.UD1", u"QX.Custom1.UD2",
      u"QX.Custom1.UD3", u"QX.Custom2.UD1", u"QX.Custom2.UD2", u"QX.Custom2.UD3", u"QX.Custom3.UD1",
      u"QX.Custom3.UD2", u"QX.Custom3.UD3", u"QX.Custom4.UD1", u"QX.Custom4.UD2", u"QX.Custom4.UD3",
      u"QX.Account.NumBase", u"QX.Period.NumBase", u"QX.Entity.NumBase", u"QX.Parent.NumBase",
      u"QX.Custom1.NumBase", u"QX.Custom2.NumBase", u"QX.Custom3.NumBase", u"QX.Custom4.NumBase",
      u"QX.Node.NumBase", u"QX.Account.NumDep", u"QX.Entity.NumDep", u"QX.Parent.NumDep", u"QX.Custom1.NumDep",
      u"QX.Custom2.NumDep", u"QX.Custom3.NumDep", u"QX.Custom4.NumDep", u"QX.Node.NumDep", u"QX.Account.NumChild",
      u"QX.Entity.NumChild", u"QX.Parent.NumChild", u"QX.Custom1.NumChild", u"QX.Custom2.NumChild",
      u"QX.Custom3.NumChild", u"QX.Custom4.NumChild", u"QX.Node.NumChild", u"QX.Account.NumDescendant",
      u"QX.Entity.NumDescendant", u"QX.Parent.NumDescendant", u"QX.Custom1.NumDescendant",
      u"QX.Custom2.NumDescendant", u"QX.Custom3.NumDescendant", u"QX.Custom4.NumDescendant",
      u"QX.Node.NumDescendant", u"QX.Entity.SumFromBase", u"QX.Parent.SumFromBase", u"QX.Entity.SumFromList",
      u"QX.Parent.SumFromList", u"QX.Account.List", u"QX.Custom1.List", u"QX.Custom2.List", u"QX.Custom3.List",
      u"QX.Custom4.List", u"QX.Entity.List", u"QX.ICP.List", u"QX.Node.List", u"QX.Scenario.List", u"QX.GetRate",
      u"QX.Entity.Holding", u"QX.Parent.Holding", u"QX.Account.IsDescendant", u"QX.Custom1.IsDescendant",
      u"QX.Custom2.IsDescendant", u"QX.Custom3.IsDescendant", u"QX.Custom4.IsDescendant",
      u"QX.Entity.IsDescendant", u"QX.Parent.IsDescendant", u"QX.Node.IsDescendant", u"QX.Account.IsBase",
      u"QX.Custom1.IsBase", u"QX.Custom2.IsBase", u"QX.Custom3.IsBase", u"QX.Custom4.IsBase", u"QX.Entity.IsBase",
      u"QX.Parent.IsBase", u"QX.Node.IsBase", u"QX.Account.IsChild", u"QX.Custom1.IsChild", u"QX.Custom2.IsChild",
      u"QX.Custom3.IsChild", u"QX.Custom4.IsChild", u"QX.Entity.IsChild", u"QX.Parent.IsChild", u"QX.Node.IsChild",
      u"QX.Account.IsICP", u"QX.Entity.IsICP", u"QX.Parent.IsICP", u"QX.Account.AccountType",
      u"QX.Account.AccountTypeID", u"QX.Account.IsConsolidated", u"QX.Account.PlugAcct", u"QX.Account.C1Top",
      u"QX.Account.C2Top", u"QX.Account.C3Top", u"QX.Account.C4Top", u"QX.Account.ICPTopMember",
      u"QX.Account.XBRLTags", u"QX.Account.Decimal", u"QX.Account.IsCalculated", u"QX.GetCellType",
      u"QX.CalcStatus", u"QX.ReviewStatus", u"QX.Scenario.ConsolidateYTD", u"QX.Scenario.DefaultView",
      u"QX.Scenario.DefaultFreq", u"QX.Custom1.SwitchType", u"QX.Custom2.SwitchType", u"QX.Custom3.SwitchType",
      u"QX.Custom4.SwitchType", u"QX.Custom1.SwitchSign", u"QX.Custom2.SwitchSign", u"QX.Custom3.SwitchSign",
      u"QX.Custom4.SwitchSign", u"QX.Entity.AllowAdjs", u"QX.Entity.AllowAdjFromChildren",
      u"QX.Entity.SecurityAsPartner", u"QX.Parent.AllowAdjs", u"QX.Parent.AllowAdjFromChildren",
      u"QX.Parent.SecurityAsPartner", u"QX.Currency.Scale", u"QX.DistributeBase", u"QX.Alloc",
      u"QX.Account.SecurityClass", u"QX.Custom1.SecurityClass", u"QX.Custom2.SecurityClass",
      u"QX.Custom3.SecurityClass", u"QX.Custom4.SecurityClass", u"QX.Entity.SecurityClass",
      u"QX.Parent.SecurityClass", u"QX.Scenario.SecurityClass", u"QX.Scenario.SupportsProcessManagement",
      u"QX.Node.POwn", u"QX.Node.PDOwn", u"QX.Node.DOwn", u"QX.Node.Consol1", u"QX.Node.Consol2",
      u"QX.Node.Consol3", u"QX.Dynamic", u"QX.ContainsCellText", u"QX.IsValidDest", u"QX.GetNumLID",
      u"QX.SetDataWithPOV", u"QX.ABSExp", u"QX.SupportsTran"};
  ASSERT_EQ(names.size(), 171u);

  struct Columns {
    BOOL byCall;
    std::vector<LONG> kinds;
  };
  std::map<std::u16string, Columns> exceptions;
  for (const char16_t* n : {u"QX.GetCell", u"QX.Clear", u"QX.OpenDataUnit", u"QX.ImpactFutureStatus",
                            u"QX.GetCellType", u"QX.CalcStatus", u"QX.ReviewStatus", u"QX.ContainsCellText",
                            u"QX.IsValidDest", u"QX.GetNumLID", u"QX.Node.NumDep"})
    exceptions[n] = {FALSE, {1}};
  exceptions[u"QX.GetCellNoData"] = {FALSE, {1, 0}};
  const std::map<std::u16string, LONG> memberKind = {
      {u"Entity", 4},  {u"Parent", 4},  {u"Account", 5},   {u"Custom1", 6}, {u"Custom2", 7}, {u"Custom3", 8},
      {u"Custom4", 9}, {u"Scenario", 10}, {u"Period", 11}, {u"Currency", 16}, {u"Node", 2}};
  for (const char16_t* o : {u"Entity", u"Parent"}) {
    exceptions[u"QX." + std::u16string(o) + u".SumFromBase"] = {FALSE, {1, 4}};
    exceptions[u"QX." + std::u16string(o) + u".SumFromList"] = {FALSE, {1, 17}};
  }
  for (const char16_t* f : {u"IsDescendant", u"IsBase", u"IsChild"}) {
    for (const char16_t* o : {u"Account", u"Custom1", u"Custom2", u"Custom3", u"Custom4", u"Entity", u"Parent"})
      exceptions[u"QX." + std::u16string(o) + u"." + f] = {FALSE, {memberKind.at(o), memberKind.at(o)}};
    exceptions[u"QX.Node." + std::u16string(f)] = {FALSE, {4, 4, 1}};
  }
  exceptions[u"QX.Scenario.List"] = {FALSE, {29, 23}};
  exceptions[u"QX.Entity.List"] = {FALSE, {30, 17}};
  exceptions[u"QX.Account.List"] = {FALSE, {31, 18}};
  exceptions[u"QX.ICP.List"] = {FALSE, {32, 26}};
  for (LONG i = 1; i <= 4; ++i)
    exceptions[u"QX.Custom" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".List"] = {FALSE,
                                                                                                {32 + i, 18 + i}};
  exceptions[u"QX.Node.List"] = {FALSE, {30, 17, 2}};      // the node POV may be "@POV"
  exceptions[u"QX.Period.NumBase"] = {FALSE, {37}};         // "" is the current period
  for (const char16_t* n : {u"QX.Exp", u"QX.ABSExp", u"QX.Dynamic"}) exceptions[n] = {TRUE, {0}};
  for (const char16_t* n : {u"QX.NoInput", u"QX.Input", u"QX.GetRate", u"QX.SupportsTran"}) exceptions[n] = {TRUE, {1}};
  for (const char16_t* n : {u"QX.Con", u"QX.DistributeBase"}) exceptions[n] = {TRUE, {0, 0, 0}};
  exceptions[u"QX.SetDataWithPOV"] = {TRUE, {1, 0, 0}};
  for (const char16_t* n : {u"QX.Trans", u"QX.TransPeriodic"}) exceptions[n] = {TRUE, {1, 1, 1, 1}};
  exceptions[u"QX.Alloc"] = {TRUE, {0, 0, 0, 0, 0}};

  int byRule = 0, byCall = 0;
  for (size_t r = 0; r < names.size(); ++r) {
    const RULE_FUNCTION& row = g_ruleFunctions[r];
    SCOPED_TRACE(U8(names[r]));
    ASSERT_EQ(U8(row.wszName), U8(names[r])) << "row " << r;
    Columns expected;
    if (auto it = exceptions.find(names[r]); it != exceptions.end()) {
      expected = it->second;
    } else {
      // QX.<object>.<function>: one argument of the object's member kind.
      const std::u16string& n = names[r];
      const size_t dot = n.find(u'.', 3);
      ASSERT_NE(dot, std::u16string::npos);
      expected = {FALSE, {memberKind.at(n.substr(3, dot - 3))}};
      ++byRule;
    }
    byCall += row.bValidateByCall ? 1 : 0;
    EXPECT_EQ(row.bValidateByCall, expected.byCall);
    ASSERT_EQ(row.lNumArgs, static_cast<LONG>(expected.kinds.size()));
    for (LONG k = 0; k < 8; ++k)
      EXPECT_EQ(row.lArgKinds[k], k < row.lNumArgs ? expected.kinds[static_cast<size_t>(k)] : 0) << "kind " << k;
  }
  EXPECT_EQ(byRule, 108);
  EXPECT_EQ(byCall, 13);
}

// ---- the entry point ------------------------------------------------------------------------

TEST_F(ValidateVBScriptTest, RefusesBeforeInitializeNullPointersAndAnOpenRulesValidation) {
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  VARIANT empty;
  VariantInit(&empty);
  VARIANT_BOOL b[3];
  VARIANT v[5];
  for (VARIANT& x : v) VariantInit(&x);
  EXPECT_HR(E_UNEXPECTED, fresh->ValidateVBScript(0, empty, &b[0], &b[1], &b[2], &v[0], &v[1], &v[2], &v[3], &v[4]));
  EXPECT_HR(E_POINTER, m_rules->ValidateVBScript(0, empty, &b[0], nullptr, &b[2], &v[0], &v[1], &v[2], &v[3], &v[4]));
  EXPECT_HR(E_POINTER, m_rules->ValidateVBScript(0, empty, &b[0], &b[1], &b[2], &v[0], &v[1], &v[2], &v[3], nullptr));

  // During a rules validation a check would end its mode and lose its cells: refused, nothing changed.
  m_rules->m_lValidationMode = QXV_VALIDATION_RULES;
  const LONG entity = m_rules->m_lEntity;
  Outcome o = RunText(u"x = QX.GetCell(\"A#Nope\")\n");
  EXPECT_HR(E_UNEXPECTED, o.hr);
  EXPECT_EQ(m_rules->m_lValidationMode, QXV_VALIDATION_RULES);
  EXPECT_EQ(m_rules->m_lEntity, entity);
  m_rules->m_lValidationMode = 0;
}

TEST_F(ValidateVBScriptTest, RefusesEveryVariantButEmptyOrAOneDimensionalByteArray) {
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 7;

  SAFEARRAYBOUND two[2] = {{2, 0}, {2, 0}};
  VARIANT matrix;
  VariantInit(&matrix);
  matrix.vt = VT_ARRAY | VT_UI1;
  matrix.parray = SafeArrayCreate(VT_UI1, 2, two);

  SAFEARRAYBOUND one{2, 0};
  VARIANT longs;
  VariantInit(&longs);
  longs.vt = VT_ARRAY | VT_I4;
  longs.parray = SafeArrayCreate(VT_I4, 1, &one);

  VARIANT nullArray;
  VariantInit(&nullArray);
  nullArray.vt = VT_ARRAY | VT_UI1;

  RuleBytes bytes("x = 1\n");
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_ARRAY | VT_UI1 | VT_BYREF;
  SAFEARRAY* psa = bytes.Get().parray;
  byRef.pparray = &psa;

  for (const VARIANT* v : {&number, &matrix, &longs, &nullArray, &byRef}) {
    SCOPED_TRACE(v->vt);
    const Outcome o = Run(*v);
    EXPECT_HR(E_INVALIDARG, o.hr);
    EXPECT_EQ(m_rules->m_lEntity, kEast) << "a refused call changes nothing";
  }
  VariantClear(&matrix);
  VariantClear(&longs);
}

TEST_F(ValidateVBScriptTest, NothingToCheckGivesNoArraysAndLeavesNoDataUnit) {
  VARIANT empty;
  VariantInit(&empty);
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    ASSERT_HR(S_OK, InitMembers(kEast, -1, kValueUSD));
    Outcome o = row == 0 ? Run(empty)
                : row == 1 ? RunBytes("")
                : row == 2 ? RunBytes(std::string("\0\0\0\0", 4))  // zeros only: the terminator
                           : RunBytes("\xEF\xBB\xBF");              // a mark and nothing else
    EXPECT_HR(S_OK, o.hr);
    EXPECT_EQ(o.errors, VARIANT_FALSE);
    EXPECT_EQ(o.warnings, VARIANT_FALSE);
    EXPECT_EQ(o.info, VARIANT_FALSE);
    for (VARTYPE vt : o.types) EXPECT_EQ(vt, VT_EMPTY);
    ExpectModesOffAndNoDataUnit();
  }
}

TEST_F(ValidateVBScriptTest, BlankAndCommentLinesGiveEmptyArraysOfTheirTypes) {
  const Outcome o = RunText(u"\n   \n' a note\nREM another\n\t\n");
  EXPECT_HR(S_OK, o.hr);
  EXPECT_TRUE(o.findings.empty());
  const VARTYPE expected[5] = {VT_ARRAY | VT_I4, VT_ARRAY | VT_I4, VT_ARRAY | VT_BSTR, VT_ARRAY | VT_BSTR,
                               VT_ARRAY | VT_BSTR};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(o.types[i], expected[i]) << "array " << i;
  ExpectModesOffAndNoDataUnit();
}

// ---- decoding ----------------------------------------------------------------------------------

TEST_F(ValidateVBScriptTest, EveryEncodingAndLineEndGivesTheSameFindings) {
  // Line 3 holds the only error; its label is not ASCII, so a wrong decoding shows.
  const std::u16string lines[] = {u"' Pr\u00fcfung der Ums\u00e4tze", u"",
                                  u"x = QX.GetCell(\"A#Caf\u00e9\")", u"y = QX.GetCell(\"A#Sales\")"};
  auto join = [&](const char16_t* eol, bool lastEol) {
    std::u16string t;
    for (size_t i = 0; i < 4; ++i) t += lines[i] + (i < 3 || lastEol ? std::u16string(eol) : u"");
    return t;
  };
  const std::vector<Finding> expected = {
      {3, 1, ErrorText(3, kBadArgument), "A#Caf\u00e9", kBadAccount}};
  struct Row {
    const char* name;
    std::string bytes;
  } rows[] = {
      {"ANSI, LF", Latin1(join(u"\n", true))},
      {"ANSI, CR LF", Latin1(join(u"\r\n", true))},
      {"ANSI, last line without LF", Latin1(join(u"\n", false))},
      {"UTF-8 with mark", Utf8(join(u"\r\n", true), true)},
      {"UTF-16 LE with mark", Utf16(join(u"\r\n", true), false, true)},
      {"UTF-16 LE without mark", Utf16(join(u"\n", false), false, false)},
      {"UTF-16 BE with mark", Utf16(join(u"\n", true), true, true)},
      {"UTF-16 LE with mark and a terminating zero", Utf16(join(u"\n", true) + u'\0', false, true)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = RunBytes(row.bytes);
    EXPECT_HR(S_OK, o.hr);
    EXPECT_EQ(o.findings, expected);
    EXPECT_EQ(o.errors, VARIANT_TRUE);
  }
}

// A byte-order mark is no character of the text: a finding on line 1 that
// shows the whole line does not start it with the mark.
TEST_F(ValidateVBScriptTest, TheByteOrderMarkIsNoPartOfTheFirstLine) {
  // A statement that does not read is reported whole, from its first character.
  for (const std::u16string line : {u"QX.Con \"A#Nowhere\", \"1\", \"\"", u"x = QX.GetCell(\"A#Sales"}) {
    const Finding finding = line[0] == u'Q'
                                ? Finding{1, 1, ErrorText(1, kCallFailed), U8(line), Describe(QXV_E_BAD_ACCOUNT)}
                                : Finding{1, 1, ErrorText(1, Describe(QXV_E_UNEXPECTED)), U8(line), ""};
    const std::vector<Finding> expected = {finding};
    struct Row {
      const char* name;
      std::string bytes;
    } rows[] = {
        {"UTF-8", Utf8(line + u"\r\n", true)},
        {"UTF-16 LE", Utf16(line + u"\r\n", false, true)},
        {"UTF-16 BE", Utf16(line + u"\n", true, true)},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ": " + U8(line));
      const Outcome o = RunBytes(row.bytes);
      EXPECT_HR(S_OK, o.hr);
      EXPECT_EQ(o.findings, expected);
    }
  }
}

TEST_F(ValidateVBScriptTest, InvalidUtf8AfterItsMarkBecomesReplacementCharacters) {
  // Without a mark the same bytes are Windows-1252 text.
  const std::string line = "x = QX.GetCell(\"A#Caf\xFF\")\n";
  const Outcome utf8 = RunBytes("\xEF\xBB\xBF" + line);
  ASSERT_EQ(utf8.findings.size(), 1u);
  EXPECT_EQ(utf8.findings[0].script, "A#Caf\uFFFD");
  const Outcome ansi = RunBytes(line);
  ASSERT_EQ(ansi.findings.size(), 1u);
  EXPECT_EQ(ansi.findings[0].script, "A#Caf\u00FF");
}

TEST_F(ValidateVBScriptTest, ANulBeforeTheEndIsAnErrorOnItsLineAndEndsTheCheck) {
  struct Row {
    const char* name;
    std::string bytes;
    LONG line;
  } rows[] = {
      {"a stray NUL", QX_BYTES("' ok\nx = QX.GetCell(\"A#Sales\")\0 junk\nx = QX.GetCell(\"A#Nope\")\n"), 2},
      {"a NUL inside a comment", QX_BYTES("' ok\n' a note \0\nx = QX.GetCell(\"A#Nope\")\n"), 2},
      // An odd byte count fails the UTF-16 test: the file is read as 8-bit
      // text and its first line holds zeros. It must not pass.
      {"UTF-16 without a mark, odd length", Utf16(u"x = QX.GetCell(\"A#Nope\")\n", false, false) + "x", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = RunBytes(row.bytes);
    ASSERT_HR(S_OK, o.hr);
    ASSERT_EQ(o.findings.size(), 1u) << "nothing after the NUL's line is checked";
    EXPECT_EQ(o.findings[0].line, row.line);
    EXPECT_EQ(o.findings[0].description, ErrorText(row.line, Describe(QXV_E_VALIDATE_UNEXPECTED)));
    EXPECT_EQ(o.errors, VARIANT_TRUE);
  }
}

// ---- lines, comments and the call finder ------------------------------------------------------------

TEST_F(ValidateVBScriptTest, CommentRulesKeepEveryLineOfCode) {
  struct Row {
    const char* name;
    std::u16string line;
    std::vector<std::string> scripts;  // of the findings, right to left
  } rows[] = {
      {"REM and a note", u"REM x = QX.GetCell(\"A#Nope\")", {}},
      {"rem in lower case, alone", u"rem", {}},
      {"REM and a tab", u"Rem\tx = QX.GetCell(\"A#Nope\")", {}},
      {"a word that starts with rem is code", u"Remainder = QX.GetCell(\"A#Nope\")", {"A#Nope"}},
      {"an apostrophe first", u"' x = QX.GetCell(\"A#Nope\")", {}},
      {"a note after the code", u"x = QX.GetCell(\"A#Nope\") ' QX.GetCell(\"A#Other\")", {"A#Nope"}},
      {"an apostrophe inside quotes", u"x = QX.GetCell(\"A#O'Brien\") ' QX.GetCell(\"A#Other\")", {"A#O'Brien"}},
      {"two quoted apostrophes and a note", u"x = QX.GetCell(\"A#It's\") + QX.GetCell(\"A#Bob's\") ' n'o",
       {"A#Bob's", "A#It's"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = RunText(u"' first line\n" + row.line + u"\n");
    ASSERT_HR(S_OK, o.hr);
    std::vector<std::string> scripts;
    for (const Finding& f : o.findings) {
      EXPECT_EQ(f.line, 2);
      scripts.push_back(f.script);
    }
    EXPECT_EQ(scripts, row.scripts);
  }
}

TEST_F(ValidateVBScriptTest, TheFinderTakesCallsRightToLeftOutsideQuotes) {
  struct Row {
    const char* name;
    std::u16string line;
    std::vector<std::string> scripts;
  } rows[] = {
      {"lower case", u"x = qx.getcell(\"A#Nope\")", {"A#Nope"}},
      {"blank before the parenthesis", u"x = QX.GetCell (\"A#Nope\")", {"A#Nope"}},
      {"a tab after the name", u"QX.Exp\t\"A#NoSuchAccount = 5\"", {"QX.Exp\t\"A#NoSuchAccount = 5\""}},
      {"inside a string", u"x = \"QX.GetCell(\"\"A#Nope\"\")\"", {}},
      {"the name ends the line", u"x = QX.GetCell", {}},
      {"an unknown name", u"x = QX.GetCells(\"A#Nope\")", {}},
      {"two calls, the right one first", u"x = QX.GetCell(\"A#One\") + QX.GetCell(\"A#Two\")", {"A#Two", "A#One"}},
      {"a call inside an argument", u"x = QX.GetCellNoData(\"A#One\", QX.GetCell(\"A#Two\"))", {"A#Two", "A#One"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = RunText(row.line);
    ASSERT_HR(S_OK, o.hr);
    std::vector<std::string> scripts;
    for (const Finding& f : o.findings) scripts.push_back(f.script);
    EXPECT_EQ(scripts, row.scripts);
  }

  // QX.Exp whose argument joins a text to a call: the call is found and
  // checked first, then QX.Exp, whose one argument is all the rest.
  const std::u16string line = u"QX.Exp \"A#Sales = \" & QX.GetCell(\"A#Nope\")";
  const Outcome o = RunText(line);
  ASSERT_EQ(o.findings.size(), 2u);
  EXPECT_EQ(o.findings[0].script, "A#Nope");
  const std::string argument = "\"A#Sales = \" & QX.GetCell(\"A#Nope\")";
  EXPECT_EQ(o.findings[1], (Finding{1, 3, InfoText(1, kNotLiteral), argument, argument}));
}

TEST_F(ValidateVBScriptTest, TheSplitterRefusesMalformedCallsOnTheirLine) {
  struct Row {
    const char* name;
    std::u16string line;
    HRESULT hr;  // S_OK: accepted without a finding
  } rows[] = {
      {"a comma before the closing parenthesis", u"x = QX.GetCell(\"A#Sales\", )", S_OK},
      {"without parentheses", u"x = QX.GetCell \"A#Sales\"", S_OK},
      {"only its own closing parenthesis missing", u"x = QX.GetCell(\"A#Sales\"", S_OK},
      {"a parenthesis inside an argument", u"x = QX.GetCellNoData(\"A#Sales\", (a + b))", S_OK},
      {"two arguments for one", u"x = QX.GetCell(\"A#Sales\", \"x\")", QXV_E_ARGUMENT_COUNT},
      {"two arguments for one, no parentheses", u"x = QX.GetCell \"A#Sales\", \"x\"", QXV_E_ARGUMENT_COUNT},
      {"one argument for two", u"x = QX.GetCellNoData(\"A#Sales\")", QXV_E_UNEXPECTED},
      {"a quote left open", u"x = QX.GetCell(\"A#Sales)", QXV_E_UNEXPECTED},
      {"a quote left open on a line without a call", u"x = \"abc & y", QXV_E_UNEXPECTED},
      {"a parenthesis left open", u"x = QX.GetCellNoData(\"A#Sales\", (a + b", QXV_E_UNEXPECTED},
      {"a closing parenthesis without an opening one", u"x = QX.GetCell \"A#Sales\")", QXV_E_UNEXPECTED},
      {"nothing after the last comma", u"x = QX.GetCell(\"A#Sales\",", QXV_E_VALIDATE_UNEXPECTED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClearReports();
    const Outcome o = RunText(u"' a note\n" + row.line);
    ASSERT_HR(S_OK, o.hr);
    if (row.hr == S_OK) {
      EXPECT_TRUE(o.findings.empty()) << o.findings[0];
      continue;
    }
    ASSERT_EQ(o.findings.size(), 1u);
    EXPECT_EQ(o.findings[0], (Finding{2, 1, ErrorText(2, Describe(row.hr)), U8(row.line), ""}));
    EXPECT_EQ(o.errors, VARIANT_TRUE);
    // The finder reported its failure once, to a new error-handler instance.
    const std::vector<QxMemReport> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, 0);
    EXPECT_HR(row.hr, reports[0].hr);
    EXPECT_EQ(U8(reports[0].file), "CQxvDSRulesOMValidateVBScript.cpp");
  }

  // A refusal ends the check of its line: the calls left of it are not examined.
  const Outcome o =
      RunText(u"x = QX.GetCell(\"A#One\") + QX.GetCell(\"A#Sales\", \"x\") + QX.GetCell(\"A#Three\")\n"
              u"y = QX.GetCell(\"A#Four\")");
  std::vector<std::string> scripts;
  for (const Finding& f : o.findings) scripts.push_back(std::to_string(f.line) + ":" + f.script.substr(0, 10));
  EXPECT_EQ(scripts, (std::vector<std::string>{"1:A#Three", "1:x = QX.Get", "2:A#Four"}));
}

TEST_F(ValidateVBScriptTest, StatementsAreReadAsVBScriptFormsThem) {
  // Each row: a file, and its findings as "line:script" in order; every
  // call that names "A#Nope" is refused, every other call passes.
  struct Row {
    const char* name;
    std::u16string text;
    std::vector<std::string> findings;
  } rows[] = {
      {"a continued call", u"QX.Trans \"A#Sales.C1#Widgets\", \"\", _\n    \"A#AvgRate\", \"1\"", {}},
      {"a continued call, the name alone on its line",
       u"' note\nQX.Exp _\n  \"A#GrossMargin = 5\"", {"2:QX.Exp \"A#GrossMargin = 5\""}},
      {"a continuation after a tab, and trailing blanks", u"x = QX.GetCell(\t_  \n\"A#Nope\")", {"1:A#Nope"}},
      {"an underscore ending a name is no continuation", u"x = a_\ny = QX.GetCell(\"A#Nope\")", {"2:A#Nope"}},
      {"an underscore in a string is no continuation",
       u"x = QX.GetCell(\"A#Sales _\")\ny = QX.GetCell(\"A#Nope\")", {"1:A#Sales _", "2:A#Nope"}},
      {"a continuation inside a comment is none", u"x = 1 ' note _\ny = QX.GetCell(\"A#Nope\")", {"2:A#Nope"}},
      {"a statement starts on the line of its first character",
       u"x = 1 + _\n 2 : y = QX.GetCell(\"A#Nope\")\n\nz = QX.GetCell(\"A#Nope\") + _\n 1", {"2:A#Nope", "4:A#Nope"}},
      {"two calls joined by a colon", u"QX.Con \"\", \"1\", \"\" : QX.Con \"V#[Elimination]\", \"-1\", \"ICElim\"", {}},
      {"two statements, left first",
       u"x = QX.GetCell(\"A#Nope\"):y = QX.Account.UD1(\"Nope\")", {"1:A#Nope", "1:Nope"}},
      {"REM after a colon", u"QX.Clear \"A#Forecast\" : REM why not QX.Clear \"A#Nope\"", {}},
      {"rem in any case, alone after a colon", u"QX.Clear \"A#Nope\" :rem", {"1:A#Nope"}},
      {"an apostrophe after a colon", u"QX.Clear \"A#Forecast\" : ' QX.Clear \"A#Nope\"", {}},
      {"a colon and an apostrophe inside a string", u"x = QX.GetCell(\"A#Nope: it's\") : y = 1", {"1:A#Nope: it's"}},
      {"doubled quotes stay inside their string",
       u"x = \"a \"\" : ' b\" : y = QX.GetCell(\"A#Nope\")", {"1:A#Nope"}},
      {"a one-line If",
       u"If QX.Account.IsBase(\"GrossMargin\", \"Sales\") Then QX.Clear \"A#Forecast\" Else QX.Clear \"A#Nope\"",
       {"1:A#Nope"}},
      {"its condition is checked", u"If QX.Account.IsBase(\"Nope\", \"Sales\") then QX.Clear \"A#Forecast\"",
       {"1:Nope"}},
      {"its Then part holds statements joined by a colon",
       u"If x Then QX.Clear \"A#Forecast\" : QX.Clear \"A#Nope\" Else y = 1", {"1:A#Nope"}},
      {"a one-line If inside another",
       u"If a Then If b Then QX.Clear \"A#Forecast\" Else QX.Clear \"A#Sales\" Else QX.Clear \"A#Nope\"",
       {"1:A#Nope"}},
      {"Then and Else as members and in strings are no keywords",
       u"If x.Then Then QX.Exp \"A#Forecast = A#Sales\" Else x = QX.GetCell(\"A#Nope Else\")", {"1:A#Nope Else"}},
      {"a block If and its Else",
       u"If x Then\n  QX.Clear \"A#Forecast\"\nElse QX.Clear \"A#Nope\"\nEnd If", {"3:A#Nope"}},
      {"a quote left open ends its line only", u"x = \"abc : y = 1 _\nQX.Clear \"A#Nope\"",
       {"1:x = \"abc : y = 1 _", "2:A#Nope"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = RunText(row.text);
    ASSERT_HR(S_OK, o.hr);
    std::vector<std::string> findings;
    for (const Finding& f : o.findings) findings.push_back(std::to_string(f.line) + ":" + f.script);
    EXPECT_EQ(findings, row.findings);
  }
}

TEST(ReadArgumentLiteralTest, ReadsStringsNumbersAndBooleansAsAScriptEnginePassesThem) {
  struct Row {
    const char16_t* text;
    BOOL literal;
    const char* value;  // the argument's text afterwards
  } rows[] = {
      {u"\"A#Sales\"", TRUE, "A#Sales"},
      {u"\"\"", TRUE, ""},
      {u"\"say \"\"hi\"\"\"", TRUE, "say \"hi\""},
      {u"\"a\" & \"b\"", FALSE, "\"a\" & \"b\""},
      {u"\"a\"\"", FALSE, "\"a\"\""},
      {u"0.8", TRUE, "0.8"},
      {u"-1", TRUE, "-1"},
      {u"- 2.50", TRUE, "-2.5"},
      {u"+.5", TRUE, "0.5"},
      {u"1500.5", TRUE, "1500.5"},
      {u"1E3", TRUE, "1000"},
      {u"2.5e-3", TRUE, "0.0025"},
      {u"True", TRUE, "-1"},
      {u"false", TRUE, "0"},
      {u"1E999", FALSE, "1E999"},  // no number a script can hold
      // Beyond or below the doubles by its value, however written.
      {QxTestOneE395(), FALSE, nullptr},
      {QxTestOneEMinus331(), TRUE, "0"},
      {u"1e-400", TRUE, "0"},
      {u"1E", FALSE, "1E"},
      {u".", FALSE, "."},
      // Hexadecimal and octal as VBScript reads them: 16 bits an Integer, 32 a Long, '&' after them a Long.
      {u"&H10", TRUE, "16"},
      {u"&H1", TRUE, "1"},  // the shortest
      {u"-&o17", TRUE, "-15"},
      {u"&HFFFF", TRUE, "-1"},
      {u"&HFFFF&", TRUE, "65535"},
      {u"&H7FFFFFFF", TRUE, "2147483647"},
      {u"&HFFFFFFFF", TRUE, "-1"},
      {u"&H1FFFFFFFF", FALSE, "&H1FFFFFFFF"},
      {u"&H", FALSE, "&H"},
      {u"&HG1", FALSE, "&HG1"},
      {u"&O8", FALSE, "&O8"},
      {u"&X10", FALSE, "&X10"},
      {u"dFactor", FALSE, "dFactor"},
      {u"0.8 * x", FALSE, "0.8 * x"},
      {u"", FALSE, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(U8(row.text));
    RULES_ARG arg;
    arg.strText = row.text;
    BOOL literal = 7;
    EXPECT_HR(S_OK, ReadArgumentLiteral(arg, &literal));
    EXPECT_EQ(literal, row.literal);
    EXPECT_EQ(U8(arg.strText.Str()), row.value ? row.value : U8(row.text));
  }
  // A number literal always has a point; its text has the current number format's.
  QxTestSetNumberFormat(",", ".");
  RULES_ARG arg;
  arg.strText = u"1500.5";
  BOOL literal = FALSE;
  EXPECT_HR(S_OK, ReadArgumentLiteral(arg, &literal));
  QxTestClearNumberFormat();
  EXPECT_TRUE(literal);
  EXPECT_EQ(U8(arg.strText.Str()), "1500,5");
}

// The largest and the smallest normal doubles of each sign, the smallest
// subnormal, a number whose 15 digits are 0.3 and one between two doubles.
constexpr const char16_t* kExactNumbers[] = {
    u"1.7976931348623157e308",  u"-1.7976931348623157e308", u"2.2250738585072014e-308", u"-2.2250738585072014e-308",
    u"4.9406564584124654e-324", u"0.30000000000000004",     u"9007199254740993",
};

TEST(ReadArgumentLiteralTest, ANumberKeepsItsValueAsWrittenBesideTheEnginesText) {
  // The text a string parameter receives has 15 digits; a double parameter
  // receives the value the C runtime reads, to its last bit.
  const auto bits = [](double d) { return std::bit_cast<uint64_t>(d); };
  for (const char16_t* number : kExactNumbers) {
    SCOPED_TRACE(U8(number));
    RULES_ARG arg;
    arg.strText = number;
    BOOL literal = FALSE;
    EXPECT_HR(S_OK, ReadArgumentLiteral(arg, &literal));
    EXPECT_TRUE(literal);
    EXPECT_TRUE(arg.bNumber);
    EXPECT_EQ(bits(arg.dNumber), bits(std::strtod(U8(number).c_str(), nullptr)));
  }
  RULES_ARG arg;
  arg.strText = u"1.7976931348623157e308";
  BOOL literal = FALSE;
  EXPECT_HR(S_OK, ReadArgumentLiteral(arg, &literal));
  EXPECT_EQ(U8(arg.strText.Str()), "1.79769313486232E+308");
  arg.strText = u"- &H10";
  EXPECT_HR(S_OK, ReadArgumentLiteral(arg, &literal));
  EXPECT_TRUE(arg.bNumber);
  EXPECT_EQ(arg.dNumber, -16.0);
  // The slots serve one call after another: a string or a variable holds no number.
  for (const char16_t* other : {u"\"1.5\"", u"True", u"dAmount"}) {
    SCOPED_TRACE(U8(other));
    arg.strText = other;
    EXPECT_HR(S_OK, ReadArgumentLiteral(arg, &literal));
    EXPECT_FALSE(arg.bNumber);
  }
}

TEST_F(ValidateVBScriptTest, AFindingNeverDependsOnTheLinesBeforeIt) {
  // A check by call runs under the rules function its method needs and sets
  // the one before back: QX.View.PeriodNumber is refused outside Dynamic
  // wherever the statement stands.
  ASSERT_HR(S_OK, m_rules->SetRulesFunction(0));
  const std::u16string exp = u"QX.Exp \"A#Forecast = A#Sales * QX.View.PeriodNumber()\"";
  const Outcome alone = RunText(exp);
  const Outcome after = RunText(u"QX.SupportsTran \"A#Sales\" : QX.Con \"A#Sales\", 1, \"\"\n"
                                u"QX.Dynamic \"A#GrossMarginPct = A#GrossMargin / A#Sales\"\n" + exp);
  ASSERT_EQ(alone.findings.size(), 1u);
  ASSERT_EQ(after.findings.size(), 1u);
  EXPECT_EQ(alone.findings[0].line, 1);
  EXPECT_EQ(after.findings[0].line, 3);
  EXPECT_EQ(after.findings[0].details, alone.findings[0].details);
  EXPECT_EQ(after.findings[0].details, Describe(QXV_E_WRONG_RULES_FUNCTION));
}

TEST_F(ValidateVBScriptTest, AFileAtTheHostsLimitIsReadInTimeLinearInItsSize) {
  // 16 MiB of short statements and blank lines, more statements than lines:
  // a store that grew in fixed steps made this quadratic (minutes under the
  // sanitizers).
  std::string text;
  text.reserve(size_t{16} << 20);
  while (text.size() < (size_t{16} << 20) - 64) text += "x = 1 : y = 2 : z = 3\n\n";
  const LONG lastLine = static_cast<LONG>(std::count(text.begin(), text.end(), '\n')) + 1;
  text += "z = QX.GetCell(\"A#Nope\")";
  const Outcome o = RunBytes(text);
  ASSERT_HR(S_OK, o.hr);
  ASSERT_EQ(o.findings.size(), 1u);
  EXPECT_EQ(o.findings[0].line, lastLine);
}

TEST_F(ValidateVBScriptTest, LongLinesAndManyLinesKeepTheirNumbers) {
  // A 4096-character line with a call at its end.
  const std::u16string longLine = u"x = " + std::u16string(4096 - 24, u' ') + u"QX.GetCell(\"A#Nope\")";
  ASSERT_EQ(longLine.size(), 4096u);
  // 100 000 lines, every thousandth a call with an error, the others code
  // and comments without a call (the benchmark times lines full of calls).
  std::u16string many;
  for (int i = 1; i <= 100000; ++i)
    many += i % 1000 == 0 ? u"x = QX.GetCell(\"A#Nope\")\r\n" : i % 2 ? u"y = y + 1 ' fine\r\n" : u"\r\n";
  const Outcome a = RunText(longLine);
  ASSERT_EQ(a.findings.size(), 1u);
  EXPECT_EQ(a.findings[0].script, "A#Nope");
  const Outcome b = RunText(many);
  ASSERT_HR(S_OK, b.hr);
  ASSERT_EQ(b.findings.size(), 100u);
  for (size_t i = 0; i < b.findings.size(); ++i) EXPECT_EQ(b.findings[i].line, static_cast<LONG>(1000 * (i + 1)));
}

TEST_F(ValidateVBScriptTest, ALongStatementGivesEachCallAFindingAboutItsArgument) {
  // 2,000 calls continued over 2,000 lines, and as many on one line: one
  // finding a call, on the statement's first line, whose texts are the
  // argument or the call rather than the statement, so the findings grow with the file.
  std::u16string rates = u"dRate = QX.GetRate(\"A#Sales\")";
  for (int i = 1; i < 2000; ++i) rates += u" _\n * QX.GetRate( \"A#Sales\" ) ";
  const Outcome r = RunText(rates);
  ASSERT_EQ(r.findings.size(), 2000u);
  for (size_t i = 0; i < 1999; ++i)
    ASSERT_EQ(r.findings[i], (Finding{1, 1, ErrorText(1, kCallFailed), "QX.GetRate( \"A#Sales\" )",
                                      Describe(QXV_E_BAD_DEST_ACCOUNT)}));
  EXPECT_EQ(r.findings[1999].script, "QX.GetRate(\"A#Sales\")");
  for (const char16_t* join : {u" _\r\n  + ", u" + "}) {
    std::u16string text = u"' a note\r\nx = QX.GetCell(sPOV)";
    for (int i = 1; i < 2000; ++i) text += join + std::u16string(u"QX.GetCell(sPOV)");
    const Outcome o = RunText(text + u"\r\ny = QX.GetCell(\"A#Nope\")\r\n");
    ASSERT_HR(S_OK, o.hr);
    ASSERT_EQ(o.findings.size(), 2001u);
    for (size_t i = 0; i < 2000; ++i)
      ASSERT_EQ(o.findings[i], (Finding{2, 3, InfoText(2, kNotLiteral), "sPOV", "sPOV"}));
    EXPECT_EQ(o.findings[2000].line, join[1] == u'_' ? 2002 : 3);
  }
}

TEST(FindRuleFunctionCallTest, SplitsEachCallWithoutCopyingTheRestOfItsLine) {
  // Every call of a line of 4,000 is found and split while no allocation
  // of a quarter of the line's bytes can succeed: the finder reads the rest
  // of the line where it stands.
  std::u16string text = u"x = QX.GetCell(sPOV)";
  for (int i = 1; i < 4000; ++i) text += u" + QX.GetCell(sPOV)";
  const CWideString line(text);
  RULES_ARG args[kQxvNumRulesArgs];
  LONG next = static_cast<LONG>(line.GetLength()), calls = 0;
  QxTestFailNextNew(text.size() / 2);
  while (next > 0) {
    LONG row = -1, numArgs = 0;
    CWideString name;
    BOOL found = FALSE;
    const HRESULT hr = FindRuleFunctionCall(&line, next - 1, &row, &name, &numArgs, args, &next, &found);
    if (FAILED(hr) || !found) break;
    ++calls;
    ASSERT_EQ(U8(args[0].strText.Str()), "sPOV");
    ASSERT_EQ(args[0].lKind, QXV_ARG_POV);
  }
  QxTestFailNextNew(0);
  EXPECT_EQ(calls, 4000);
}

// ---- argument checks ------------------------------------------------------------------------

TEST_F(ValidateVBScriptTest, EachArgumentKindIsCheckedByItsOwnRoute) {
  const std::string listFailed = ErrorText(1, "The member list does not exist.");
  struct Row {
    const char* name;
    std::u16string line;
    std::vector<Finding> findings;  // line numbers are 1
  } rows[] = {
      {"a good POV", u"x = QX.GetCell(\"A#Sales.C1#Widgets\")", {}},
      {"a bad POV", u"x = QX.GetCell(\"A#Sales.C1#Nope\")",
       {{1, 1, ErrorText(1, kBadArgument), "A#Sales.C1#Nope", Describe(QXV_E_BAD_CUSTOM)}}},
      {"a node POV given as @POV", u"x = QX.Node.PCon(\"@pov\")", {}},
      {"a node POV", u"x = QX.Node.PCon(\"E#Nope\")",
       {{1, 1, ErrorText(1, kBadArgument), "E#Nope", Describe(QXV_E_BAD_ENTITY)}}},
      {"a good member", u"x = QX.Account.UD1(\"Sales\")", {}},
      {"a bad member: the lookup's failure, about the argument", u"x = QX.Account.UD1(\"Nope\")",
       {{1, 1, ErrorText(1, kBadAccount), "Nope", ""}}},
      {"a period", u"x = QX.Period.NumBase(\"Q1\")", {}},
      {"a bad period", u"x = QX.Period.NumBase(\"Q5\")",
       {{1, 1, ErrorText(1, Describe(QXV_E_BAD_PERIOD)), "Q5", ""}}},
      {"the current period", u"x = QX.Period.NumBase(\"\")", {}},
      {"a node list of the current node", u"x = QX.Node.List(\"@POV\", \"[Children]\", \"@pov\")", {}},
      {"a node list of a POV", u"x = QX.Node.List(\"\", \"[Children]\", \"E#Nope\")",
       {{1, 1, ErrorText(1, kBadArgument), "E#Nope", Describe(QXV_E_BAD_ENTITY)}}},
      {"a bad scenario", u"x = QX.Scenario.UD1(\"Forecast\")",
       {{1, 1, ErrorText(1, Describe(QXV_E_BAD_SCENARIO)), "Forecast", ""}}},
      {"any dimension's label", u"x = QX.Currency.Scale(\"Opening\")", {}},
      {"no dimension's label: the last lookup counts", u"x = QX.Currency.Scale(\"Nope\")",
       {{1, 1, ErrorText(1, Describe(QXV_E_BAD_CUSTOM)), "Nope", ""}}},
      {"both members of IsBase", u"x = QX.Custom1.IsBase(\"TotalProducts\", \"Nope\")",
       {{1, 1, ErrorText(1, Describe(QXV_E_BAD_CUSTOM)), "Nope", ""}}},
      {"a List top that is empty or @POV", u"x = QX.Entity.List(\"\", \"NoSuchList\") + QX.Account.List(\"@POV\", \"NoSuchList\")",
       {{1, 1, listFailed, "NoSuchList", ""}, {1, 1, listFailed, "NoSuchList", ""}}},
      {"a List top with # is a POV", u"x = QX.Account.List(\"A#Nope\", \"NoSuchList\")",
       {{1, 1, ErrorText(1, kBadArgument), "A#Nope", kBadAccount}, {1, 1, listFailed, "NoSuchList", ""}}},
      {"a List top without # is a label", u"x = QX.Custom2.List(\"Nope\", \"NoSuchList\")",
       {{1, 1, ErrorText(1, Describe(QXV_E_BAD_CUSTOM)), "Nope", ""},
        {1, 1, listFailed, "NoSuchList", ""}}},
      {"lists of the member-list script and keyword lists",
       u"x = QX.Entity.SumFromList(\"A#Sales\", \"Regions\") + QX.Account.List(\"\", \"PLAccounts\") + "
       u"QX.Custom1.List(\"TotalProducts\", \"[Base]\") + QX.ICP.List(\"\", \"EuropeanPartners\")",
       {}},
      {"a list of another dimension", u"x = QX.Account.List(\"\", \"Regions\")",
       {{1, 1, listFailed, "Regions", ""}}},
      {"unquoted arguments: one information each, the others still checked",
       u"x = QX.Entity.SumFromBase(pov, \"Nope\")",
       {{1, 3, InfoText(1, kNotLiteral), "pov", "pov"},
        {1, 1, ErrorText(1, Describe(QXV_E_BAD_ENTITY)), "Nope", ""}}},
      {"numbers and Booleans are literals", u"x = QX.Account.UD1(12) + QX.Custom1.IsBase(True, \"Gadgets\")",
       {{1, 1, ErrorText(1, Describe(QXV_E_BAD_CUSTOM)), "-1", ""},
        {1, 1, ErrorText(1, kBadAccount), "12", ""}}},
      {"an argument of kind 0 is never examined", u"x = QX.GetCellNoData(\"A#Sales\", anything)", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = RunText(row.line);
    ASSERT_HR(S_OK, o.hr);
    EXPECT_EQ(o.findings, row.findings);
    bool anyError = false, anyInfo = false;
    for (const Finding& f : row.findings) (f.severity == 1 ? anyError : anyInfo) = true;
    EXPECT_EQ(o.errors, anyError ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(o.info, anyInfo ? VARIANT_TRUE : VARIANT_FALSE);
    EXPECT_EQ(o.warnings, VARIANT_FALSE) << "no check gives a warning";
  }
}

TEST_F(ValidateVBScriptTest, AUnitFreePOVMayNameNoDataUnitDimension) {
  // No row of the table uses the kind; the check stands on its own.
  CQxvDSRulesOM& r = *m_rules;
  QxCriticalSectionLock lock(r.m_csObject);
  r.SetValidationMode(QXV_VALIDATION_SYNTAX);
  struct Row {
    const char16_t* pov;
    size_t findings;
  } rows[] = {{u"A#Sales.C1#Widgets", 0}, {u"S#Actual.A#Sales", 1}, {u"E#East.A#Sales", 1}, {u"Y#2025.A#Sales", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(U8(row.pov));
    CQxvValidationResults results;
    ASSERT_TRUE(results.Create());
    RULES_ARG arg;
    arg.lKind = QXV_ARG_UNIT_FREE_POV;
    arg.strText = row.pov;
    QxvValidationFlags flags;
    EXPECT_HR(S_OK, r.ValidatePOVArgument(4, arg, flags, results));
    EXPECT_EQ(results.Count(), static_cast<LONG>(row.findings));
    EXPECT_EQ(flags.errors, row.findings ? VARIANT_TRUE : VARIANT_FALSE);
  }
  r.SetValidationMode(0);
}

// ---- checks by call ----------------------------------------------------------------------------

TEST_F(ValidateVBScriptTest, AMarkedCallIsMadeWithItsLiteralArguments) {
  const std::u16string cell(kSalesCell);
  struct Row {
    const char* name;
    std::u16string line;
    std::vector<Finding> findings;
  } rows[] = {
      {"a valid destination", u"QX.SetDataWithPOV \"" + cell + u"\", \"1.5\", \"False\"", {}},
      {"a factor that is no number is 0.0", u"QX.SetDataWithPOV(\"" + cell + u"\", \"many\", \"False\")", {}},
      {"a parent account is no destination",
       u"QX.SetDataWithPOV \"A#GrossMargin.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", \"1\", \"False\"",
       {{1, 1, ErrorText(1, kCallFailed),
         "QX.SetDataWithPOV \"A#GrossMargin.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", \"1\", \"False\"",
         Describe(QXV_E_OUTSIDE_DATAUNIT)}}},
      {"a variable: one information, and the call made with 0 in its place",
       u"QX.SetDataWithPOV \"A#Nope\", dValue, x",
       {{1, 3, InfoText(1, kNotLiteral), "dValue", "dValue"},
        {1, 1, ErrorText(1, kCallFailed), "QX.SetDataWithPOV \"A#Nope\", dValue, x", Describe(QXV_E_BAD_ACCOUNT)}}},
      {"a number and a Boolean are passed as literals",
       u"QX.SetDataWithPOV \"W#YTD.A#Rnet.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", 1500.5, False",
       {{1, 1, ErrorText(1, kCallFailed),
         "QX.SetDataWithPOV \"W#YTD.A#Rnet.I#[ICP None].C1#None.C2#None.C3#None.C4#None\", 1500.5, False",
         Describe(QXV_E_BAD_ACCOUNT)}}},
      {"an amount beyond the doubles is refused as a write refuses it", u"QX.SetDataWithPOV \"" + cell + u"\", \"1e395\", False",
       {{1, 1, ErrorText(1, kCallFailed), U8(u"QX.SetDataWithPOV \"" + cell + u"\", \"1e395\", False"),
         Describe(E_INVALIDARG)}}},
      {"however it is written",
       u"QX.SetDataWithPOV \"" + cell + u"\", \"" + QxTestOneE395() + u"\", False",
       {{1, 1, ErrorText(1, kCallFailed), U8(u"QX.SetDataWithPOV \"" + cell + u"\", \"" + QxTestOneE395() + u"\", False"),
         Describe(E_INVALIDARG)}}},
      {"an amount below the doubles reads as 0", u"QX.SetDataWithPOV \"" + cell + u"\", " + QxTestOneEMinus331() + u", False",
       {}},
      {"a statement", u"QX.Exp \"" + cell + u" = A#Sales.C1#Widgets\"", {}},
      {"a statement whose destination is refused, through ABSExp", u"QX.ABSExp(\"A#GrossMargin = 5\")",
       {{1, 1, ErrorText(1, kCallFailed), "QX.ABSExp(\"A#GrossMargin = 5\")", Describe(QXV_E_OUTSIDE_DATAUNIT)}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClearReports();
    const Outcome o = RunText(row.line);
    ASSERT_HR(S_OK, o.hr);
    EXPECT_EQ(o.findings, row.findings);
    // Only a refusal (of the method or the POV parser) is reported; nothing is written.
    const bool refused = std::any_of(row.findings.begin(), row.findings.end(), [](const Finding& f) { return f.severity == 1; });
    EXPECT_EQ(!Reports().empty(), refused);
    EXPECT_EQ(m_server->App()->NumCells(), QxMemBuildSampleApp()->NumCells());
  }
}

TEST_F(ValidateVBScriptTest, ANumberWrittenForADoubleParameterIsPassedAsWritten) {
  // The amount and the factor are passed as the values written, by the call
  // and beside a variable alike: the largest doubles are no number beyond
  // them, as their 15 digits 1.79769313486232E+308 would be.
  const auto info = [](const std::string& variable) {
    return Finding{1, 3, InfoText(1, kNotLiteral), variable, variable};
  };
  for (const char16_t* number : kExactNumbers) {
    const std::u16string n(number);
    const struct {
      std::u16string line;
      std::vector<Finding> findings;
    } rows[] = {
        {u"QX.SetDataWithPOV \"" + std::u16string(kSalesCell) + u"\", " + n + u", False", {}},
        {u"QX.SetDataWithPOV sPov, " + n + u", False", {info("sPov")}},
        {u"QX.Con \"A#Sales\", " + n + u", \"\"", {}},
        {u"QX.Con sDest, " + n + u", \"\"", {info("sDest")}},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(U8(row.line));
      const Outcome o = RunText(row.line);
      ASSERT_HR(S_OK, o.hr);
      EXPECT_EQ(o.findings, row.findings);
      EXPECT_EQ(o.errors, VARIANT_FALSE);
    }
  }
  // A slot holds no number of the call before it: a text beyond the doubles after a number is refused.
  const std::u16string beyond = u"QX.SetDataWithPOV \"" + std::u16string(kSalesCell) + u"\", \"1e395\", False";
  EXPECT_EQ(RunText(u"QX.SetDataWithPOV \"" + std::u16string(kSalesCell) + u"\", 1, False\n" + beyond).findings,
            (std::vector<Finding>{{2, 1, ErrorText(2, kCallFailed), U8(beyond), Describe(E_INVALIDARG)}}));
  // A string parameter receives the engine's text: there the largest doubles are beyond them, as in a run.
  const std::u16string trans = u"QX.Trans \"A#Sales.C1#Widgets\", \"\", -1.7976931348623157e308, \"\"";
  EXPECT_EQ(RunText(trans).findings,
            (std::vector<Finding>{{1, 1, ErrorText(1, kCallFailed), U8(trans), Describe(QXV_E_UNEXPECTED)}}));
}

TEST_F(ValidateVBScriptTest, TheDeclaringConsolidatingAndTranslatingCallsAreCheckedByCallingThem) {
  // A validation has no data unit and no source record; a correct line must
  // not be refused for what they would give it in a run. A refusal shows the
  // call as written: here the line from its QX on.
  const auto refused = [](const std::u16string& line, HRESULT hr) {
    return std::vector<Finding>{{1, 1, ErrorText(1, kCallFailed), U8(line.substr(line.find(u"QX."))), Describe(hr)}};
  };
  struct Row {
    const char* name;
    std::u16string line;
    HRESULT refusal;  // S_OK: no finding
  } rows[] = {
      {"Con: customs and partner left to the source record", u"QX.Con \"A#Sales\", \"1\", \"\"", S_OK},
      {"Con: the whole cell left to the source record", u"QX.Con \"\", \"0.8\", \"Proportion\"", S_OK},
      {"Con: an elimination here", u"QX.Con \"V#[Elimination]\", \"-0.8\", \"Elimination\"", S_OK},
      {"Con: an elimination in another entity",
       u"QX.Con \"E#Germany.V#[Elimination].A#ICPlug.I#France\", \"0.8\", \"\"", S_OK},
      {"Con: a whole cell", u"QX.Con \"A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None\", \"1\", \"\"", S_OK},
      {"Con: a named partner", u"QX.Con \"A#ICPayables.I#Germany\", \"1\", \"\"", S_OK},
      {"Con: a parent custom is still no destination", u"QX.Con \"A#Sales.C1#TotalProducts\", \"1\", \"\"",
       QXV_E_CON_DEST_CUSTOM1},
      {"Con: a value other than 4 and 5", u"QX.Con \"V#[Proportion]\", \"1\", \"\"", QXV_E_CON_DEST_DATAUNIT},
      {"Con: the ICP top", u"QX.Con \"I#[ICP Top]\", \"1\", \"\"", QXV_E_CON_DEST_ICP},
      {"Con: an unknown account", u"QX.Con \"A#Nowhere\", \"1\", \"\"", QXV_E_BAD_ACCOUNT},
      {"Con: a factor beyond the doubles, which a run refuses with any source",
       u"QX.Con \"A#Sales\", \"" + std::u16string(QxTestOneE395()) + u"\", \"\"", E_INVALIDARG},
      {"Con: a factor below them reads as 0", u"QX.Con \"A#Sales\", " + std::u16string(QxTestOneEMinus331()) + u", \"\"",
       S_OK},
      {"NoInput", u"QX.NoInput \"S#Actual.Y#2025.E#East.A#NetIncome\"", S_OK},
      {"NoInput: an unknown period", u"QX.NoInput \"P#Nope\"", QXV_E_BAD_PERIOD},
      {"Input", u"QX.Input \"A#Forecast.C1#TotalProducts\"", S_OK},
      {"Input: an unknown custom", u"QX.Input \"A#Forecast.C1#Nope\"", QXV_E_BAD_CUSTOM},
      {"Dynamic", u"QX.Dynamic \"A#GrossMarginPct = A#GrossMargin / A#Sales * 100\"", S_OK},
      {"Dynamic: the period's number without a period",
       u"QX.Dynamic \"W#Periodic.A#GrossMarginPct = A#GrossMargin / A#Sales / QX.Period.Number()\"", S_OK},
      {"Dynamic runs as the Dynamic routine",
       u"QX.Dynamic \"A#GrossMarginPct = A#GrossMargin * QX.View.PeriodNumber()\"", S_OK},
      {"Dynamic: a parent account", u"QX.Dynamic \"A#GrossMargin = 1\"", QXV_E_OUTSIDE_DATAUNIT},
      {"SupportsTran", u"QX.SupportsTran \"S#Actual.Y#2025.E#Germany.A#Sales.C1#Widgets\"", S_OK},
      {"SupportsTran: a parent entity", u"QX.SupportsTran \"E#Group.A#Sales\"", QXV_E_SUPPORTSTRAN_ENTITY},
      {"Exp with operators", u"QX.Exp \"A#Forecast.C1#Widgets = A#Sales.C1#Widgets * 1.1 - A#COGS.C1#Widgets\"",
       S_OK},
      {"Exp: the period's number without a period", u"QX.Exp \"A#Forecast = A#Sales * QX.Period.Number()\"", S_OK},
      {"Exp: an operator without an operand", u"QX.Exp \"A#Forecast = A#Sales * \"", QXV_E_OPERAND_COUNT},
      {"Exp keeps the host's rules function", u"QX.Exp \"A#Forecast = A#Sales * QX.View.PeriodNumber()\"",
       QXV_E_WRONG_RULES_FUNCTION},
      {"Trans by a rate account", u"QX.Trans \"A#Sales.C1#Widgets\", \"\", \"A#AvgRate\", \"\"", S_OK},
      {"Trans: an unknown source", u"QX.Trans \"A#Sales.C1#Widgets\", \"A#Nope\", \"1\", \"\"", QXV_E_BAD_ACCOUNT},
      {"TransPeriodic", u"QX.TransPeriodic \"A#Sales.C1#Widgets\", \"A#Sales\", \"A#AvgRate\", \"A#Price.C1#Widgets\"",
       S_OK},
      {"TransPeriodic: a parent account", u"QX.TransPeriodic \"A#GrossMargin\", \"\", \"2\", \"0\"",
       QXV_E_OUTSIDE_DATAUNIT},
      {"DistributeBase over a parent's base entities",
       u"QX.DistributeBase \"Group\", \"A#Forecast.C1#Widgets\", \"A#Sales.C1#Widgets * 1.1\"", S_OK},
      {"DistributeBase: the current entity, which a check has not",
       u"QX.DistributeBase \"\", \"A#Forecast\", \"A#Sales\"", S_OK},
      {"DistributeBase: a statement refused", u"QX.DistributeBase \"Group\", \"A#Forecast\", \"A#Nope\"",
       QXV_E_BAD_ACCOUNT},
      {"DistributeBase: an unknown entity", u"QX.DistributeBase \"Nope\", \"A#Forecast\", \"A#Sales\"",
       QXV_E_BAD_ENTITY},
      {"Alloc over the base entities",
       u"QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", \"A#Headcount * 0.5\", \"A#RentOffset\"", S_OK},
      {"Alloc over a member list, without a plug",
       u"QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"Regions\", \"0.5\", \"\"", S_OK},
      {"Alloc: an unknown list", u"QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"Nowhere\", \"0.5\", \"\"",
       QXV_E_UNKNOWN_MEMBERLIST},
      {"Alloc: a parent account takes no plug",
       u"QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", \"0.5\", \"A#GrossMargin\"", QXV_E_OUTSIDE_DATAUNIT},
      {"GetRate", u"x = QX.GetRate(\"A#AvgRate\")", S_OK},
      {"GetRate: no rate account", u"x = QX.GetRate(\"A#Sales\")", QXV_E_BAD_DEST_ACCOUNT},
  };
  CQxvDSRulesOM& r = *m_rules;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = RunText(row.line);
    ASSERT_HR(S_OK, o.hr);
    EXPECT_EQ(o.findings, row.refusal == S_OK ? std::vector<Finding>{} : refused(row.line, row.refusal));
    // The transaction cells a check collects go with it: checks again and again do not pile them up.
    EXPECT_TRUE(r.ValidationICTransDetailCellList().IsEmpty());
    // Nothing written, nothing declared to the host.
    EXPECT_EQ(m_server->App()->NumCells(), QxMemBuildSampleApp()->NumCells());
    EXPECT_TRUE(r.CalculatedCellList().IsEmpty());
    EXPECT_TRUE(r.InputCellList().IsEmpty());
    EXPECT_TRUE(r.DynamicCellList().IsEmpty());
    EXPECT_EQ(r.m_lNumConDetails, 0);
  }
  // Factors written as numbers are passed as a script engine passes them.
  struct Literal {
    const char16_t* line;
    HRESULT refusal;
  } literals[] = {
      {u"QX.Con \"A#Nowhere\", 0.8, \"\"", QXV_E_BAD_ACCOUNT},
      {u"QX.Con \"V#[Elimination]\", -1, \"ICElim\"", S_OK},
      {u"QX.Con \"A#Sales\", 1E3, \"\"", S_OK},
      {u"QX.Con \"A#Sales\", True, \"\"", S_OK},
      {u"QX.Trans \"A#Sales.C1#Widgets\", \"\", \"A#AvgRate\", 1", S_OK},
  };
  for (const Literal& l : literals) {
    SCOPED_TRACE(U8(l.line));
    const Outcome o = RunText(l.line);
    EXPECT_EQ(o.findings, l.refusal == S_OK ? std::vector<Finding>{} : refused(l.line, l.refusal));
  }
}

// A variable beside literal arguments of a checked call: the variable is an
// information finding, and the literal arguments are checked as the call
// checks them. The call is made with a stand-in where every variable has one
// that the method takes without a finding of its own (an empty factor, plug,
// nature, source or destination, an amount of 0, a statement of 0); else each literal is
// checked by what it is: a POV parsed, a list looked up, an expression's POV
// operands parsed, an entity found.
TEST_F(ValidateVBScriptTest, ALiteralBesideAVariableIsCheckedAsTheCallChecksIt) {
  const auto info = [](const char* argument) { return Finding{1, 3, InfoText(1, kNotLiteral), argument, argument}; };
  const auto bad = [](const char* pov) { return Finding{1, 1, ErrorText(1, kBadArgument), pov, kBadAccount}; };
  const auto failed = [](const std::u16string& line, HRESULT hr) {
    return Finding{1, 1, ErrorText(1, kCallFailed), U8(line), Describe(hr)};
  };
  struct Row {
    std::u16string line;
    std::vector<Finding> findings;
  };
  const std::u16string allocFactor = u"QX.Alloc \"A#Rent\", \"A#Rent\", \"[Base]\", \"A#NoSuch15\", x";
  const std::u16string allocPlug = u"QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", dShare, \"A#Nope\"";
  const std::u16string allocList = u"QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"Nowhere\", dShare, \"\"";
  const std::u16string con = u"QX.Con \"A#Nowhere\", dFactor, \"\"";
  const std::u16string conCustom = u"QX.Con \"A#Sales.C1#TotalProducts\", dFactor, sNature";
  const std::u16string setData = u"QX.SetDataWithPOV \"A#Rnet\", dValue, False";
  const std::u16string setParent = u"QX.SetDataWithPOV \"A#GrossMargin\", 5, bAdd";
  const std::u16string transFactor = u"QX.Trans \"A#Sales.C1#Widgets\", sSource, \"A#Nope\", \"\"";
  const std::u16string transSource = u"QX.Trans sDest, \"A#Nope\", \"1\", \"\"";
  const std::u16string transSecond = u"QX.TransPeriodic sDest, \"\", dRate, \"E#East\"";
  const std::u16string transParent = u"QX.Trans \"A#GrossMargin\", \"\", dRate, \"\"";
  const std::u16string distribute = u"QX.DistributeBase sEntity, \"A#Nowhere\", \"A#Sales\"";
  // A statement in a variable: each statement made checks the destination as a QX.Exp of it does.
  const std::u16string distributeAll = u"QX.DistributeBase \"all\", \"A#Forecast\", sStatement";
  const std::u16string distributeParent = u"QX.DistributeBase \"Group\", \"A#GrossMargin\", sStatement";
  const std::u16string allocBlankSource = u"QX.Alloc \" \t\", \"E#Group.A#RentAlloc\", \"[Base]\", \"0.5\", \"\"";
  const std::u16string conBeyond = u"QX.Con \"A#Sales\", \"1e999\", \"\"";
  const std::u16string allocBeyond = u"QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", \"A#Headcount * 1e999\", \"\"";
  const std::u16string allocUnparsed =
      u"QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", \"2 1e999\", \"\"";
  const Row rows[] = {
      // The call made with a stand-in finds what the call with that literal finds.
      {allocFactor, {info("x"), failed(allocFactor, QXV_E_BAD_ACCOUNT)}},
      {u"QX.Alloc \"A#Rent\", \"A#Rent\", \"[Base]\", \"A#NoSuch15\", \"\"",
       {failed(u"QX.Alloc \"A#Rent\", \"A#Rent\", \"[Base]\", \"A#NoSuch15\", \"\"", QXV_E_BAD_ACCOUNT)}},
      {allocPlug, {info("dShare"), failed(allocPlug, QXV_E_BAD_ACCOUNT)}},
      {allocList, {info("dShare"), failed(allocList, QXV_E_UNKNOWN_MEMBERLIST)}},
      {u"QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", dShare, sPlug", {info("dShare")}},
      {con, {info("dFactor"), failed(con, QXV_E_BAD_ACCOUNT)}},
      {conCustom, {info("dFactor"), failed(conCustom, QXV_E_CON_DEST_CUSTOM1)}},
      {u"QX.Con \"V#[Elimination]\", dFactor, \"ICElim\"", {info("dFactor")}},
      {setData, {info("dValue"), failed(setData, QXV_E_BAD_ACCOUNT)}},
      {setParent, {info("bAdd"), failed(setParent, QXV_E_OUTSIDE_DATAUNIT)}},
      {transFactor, {info("sSource"), failed(transFactor, QXV_E_BAD_ACCOUNT)}},
      {transSource, {info("sDest"), failed(transSource, QXV_E_BAD_ACCOUNT)}},
      {transSecond, {info("sDest"), failed(transSecond, QXV_E_BAD_OPERAND)}},
      {transParent, {info("dRate"), failed(transParent, QXV_E_OUTSIDE_DATAUNIT)}},
      {u"QX.TransPeriodic \"A#Sales.C1#Widgets\", \"\", dRate, \"0\"", {info("dRate")}},
      {distribute, {info("sEntity"), failed(distribute, QXV_E_BAD_ACCOUNT)}},
      {distributeAll, {info("sStatement"), failed(distributeAll, QXV_E_BAD_ENTITY)}},
      {distributeParent, {info("sStatement"), failed(distributeParent, QXV_E_OUTSIDE_DATAUNIT)}},
      {u"QX.DistributeBase \"Group\", \"A#Fore\tcast\", sStatement", {info("sStatement")}},
      // No stand-in for a source or a destination: the literals by what they are.
      {u"QX.Alloc sSource, \"E#Group.A#Nowhere\", \"[Base]\", \"0.5\", \"\"", {info("sSource"), bad("E#Group.A#Nowhere")}},
      {u"QX.Alloc sSource, \"E#Group.A#RentAlloc\", \"Nowhere\", \"A#Nope * 2\", \"A#Nix\"",
       {info("sSource"), {1, 1, ErrorText(1, "The member list does not exist."), "Nowhere", ""}, bad("A#Nope"), bad("A#Nix")}},
      {u"QX.Alloc \"A#Rent\", sDest, \" [Base]\", \"A#Headcount * 2 / QX.Entity.Sum(\"\"A#Headcount\"\")\", \"A#RentOffset\"",
       {info("sDest")}},
      {u"QX.Alloc \"A#Rent\", sDest, \"RentSharers\", \"A#Headcount +\", \"\"",
       {info("sDest"), {1, 1, ErrorText(1, kBadArgument), "A#Headcount +", Describe(QXV_E_OPERAND_COUNT)}}},
      {u"QX.Alloc \"A#Rent\", sDest, \"RentSharers\", \"A#Headcount )\", \"\"",
       {info("sDest"), {1, 1, ErrorText(1, kBadArgument), "A#Headcount )", "The operation failed."}}},  // E_FAIL
      {u"QX.DistributeBase \"Group\", sDestination, \"A#Nowhere * 1.1\"", {info("sDestination"), bad("A#Nowhere")}},
      {u"QX.DistributeBase \"Nope\", sDestination, \"A#Sales\"",
       {info("sDestination"), {1, 1, ErrorText(1, kBadArgument), "Nope", ""}}},
      {u"QX.DistributeBase \"West\", \"A#Forecast\", sStatement", {info("sStatement")}},
      {u"QX.DistributeBase \"\", sDestination, \"A#Sales\"", {info("sDestination")}},
      {u"QX.Con sDest, \"1\", \"A#Nowhere\"", {info("sDest")}},
      // QX.Alloc's source and destination as the call takes them: cleaned of tabs and blanks, none
      // left refused; the destination parsed so, the source read as written.
      {u"QX.Alloc sSource, \"E#Group.A#Rent\tAlloc\", \"[Base]\", \"0.5\", \"\"", {info("sSource")}},
      {u"QX.Alloc \"A#Rent\", \"E#Group.A#Rent\tAlloc\", \"[Base]\", \"0.5\", \"\"", {}},
      {u"QX.Alloc \"A#Re\tnt\", sDest, \"[Base]\", \"0.5\", \"\"", {info("sDest"), bad("A#Re\tnt")}},
      {u"QX.Alloc \" \t\", sDest, \"[Base]\", \"0.5\", \"\"",
       {info("sDest"), {1, 1, ErrorText(1, kBadArgument), " \t", Describe(QXV_E_ALLOC_SOURCE)}}},
      {allocBlankSource, {failed(allocBlankSource, QXV_E_ALLOC_SOURCE)}},
      {u"QX.Alloc sSource, \"\", \"[Base]\", \"0.5\", \"\"",
       {info("sSource"), {1, 1, ErrorText(1, kBadArgument), "", Describe(QXV_E_OUTSIDE_DATAUNIT)}}},
      // An amount or a factor passed as a number: one beyond the doubles is refused as the call refuses it.
      {conBeyond, {failed(conBeyond, E_INVALIDARG)}},
      {u"QX.Con sDest, \"1e999\", \"\"",
       {info("sDest"), {1, 1, ErrorText(1, kBadArgument), "1e999", Describe(E_INVALIDARG)}}},
      {u"QX.Con sDest, \"1e-400\", \"\"", {info("sDest")}},
      {u"QX.SetDataWithPOV sPov, \"" + std::u16string(QxTestOneE395()) + u"\", False",
       {info("sPov"), {1, 1, ErrorText(1, kBadArgument), U8(QxTestOneE395()), Describe(E_INVALIDARG)}}},
      {u"QX.SetDataWithPOV sPov, \"-1.5\", False", {info("sPov")}},
      {u"QX.Exp sStatement", {info("sStatement")}},
      // QX.Alloc takes an empty or blank factor as none, beside a variable as all-literal.
      {u"QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", \"[Base]\", \" \t \", \"\"", {}},
      {u"QX.Alloc sSource, \"E#Group.A#RentAlloc\", \"[Base]\", \"\", \"\"", {info("sSource")}},
      {u"QX.Alloc \"A#Rent\", sDest, \"[Base]\", \" \t \", \"A#RentOffset\"", {info("sDest")}},
      // A list in a variable is none the call can be made with: an empty one is refused.
      {u"QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", sList, \"\", \"A#RentOffset\"", {info("sList")}},
      {u"QX.Alloc \"A#Rent\", \"E#Group.A#RentAlloc\", sList, \"A#Headcount * 0.5\", \"A#RentOffset\"",
       {info("sList")}},
      // A number of the factor is read as the call reads it: one beyond the doubles is refused.
      {allocBeyond, {failed(allocBeyond, QXV_E_UNEXPECTED)}},
      {u"QX.Alloc \"A#Rent\", sDest, \"[Base]\", \"A#Headcount * 1e999\", \"\"",
       {info("sDest"), {1, 1, ErrorText(1, kBadArgument), "A#Headcount * 1e999", Describe(QXV_E_UNEXPECTED)}}},
      {u"QX.Alloc \"A#Rent\", sDest, \"[Base]\", \"A#Headcount * 1e-400\", \"\"", {info("sDest")}},
      // A factor that does not parse is refused for that, whatever number it holds.
      {allocUnparsed, {failed(allocUnparsed, QXV_E_OPERAND_COUNT)}},
      {u"QX.Alloc \"A#Rent\", sDest, \"[Base]\", \"2 1e999\", \"\"",
       {info("sDest"), {1, 1, ErrorText(1, kBadArgument), "2 1e999", Describe(QXV_E_OPERAND_COUNT)}}},
      // A statement is not evaluated by the call, nor beside a variable.
      {u"QX.DistributeBase \"Group\", sDestination, \"A#Sales * 1e999\"", {info("sDestination")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(U8(row.line));
    const Outcome o = RunText(row.line);
    ASSERT_HR(S_OK, o.hr);
    EXPECT_EQ(o.findings, row.findings);
    // Each finding raises the flag of its severity: the variable's the information flag, none the warnings flag.
    const auto any = [&](LONG severity) {
      return std::any_of(row.findings.begin(), row.findings.end(), [&](const Finding& f) { return f.severity == severity; })
                 ? VARIANT_TRUE
                 : VARIANT_FALSE;
    };
    EXPECT_EQ(o.errors, any(1));
    EXPECT_EQ(o.warnings, VARIANT_FALSE);
    EXPECT_EQ(o.info, any(3));
    EXPECT_EQ(m_server->App()->NumCells(), QxMemBuildSampleApp()->NumCells());
  }
}

TEST_F(ValidateVBScriptTest, TheHostsRulesFunctionStaysOnEveryPath) {
  ASSERT_HR(S_OK, m_rules->SetRulesFunction(0));
  // Each checked call runs under the rules function it needs (here QX.Con's
  // Consolidate and QX.Input's Input); the host's comes back afterwards.
  const std::u16string text = u"QX.Con \"A#Sales\", \"1\", \"\"\nQX.Input \"A#Sales\"\n";
  Outcome o = RunText(text);
  EXPECT_HR(S_OK, o.hr);
  LONG rf = -9;
  EXPECT_HR(S_OK, m_rules->GetRulesFunction(&rf));
  EXPECT_EQ(rf, 0);

  // A check that fails: the description of the refused destination cannot
  // be had, which ends the run.
  QxMemFailOperation("IQxvDSSystemInfo::GetErrorDescription", E_OUTOFMEMORY);
  ClearReports();
  o = RunText(u"x = QX.GetCell(\"A#Sales\")\nQX.Con \"A#Nowhere\", \"1\", \"\"\n");
  EXPECT_HR(E_OUTOFMEMORY, o.hr);
  for (VARTYPE vt : o.types) EXPECT_EQ(vt, VT_EMPTY);
  EXPECT_HR(S_OK, m_rules->GetRulesFunction(&rf));
  EXPECT_EQ(rf, 0);
  ExpectModesOffAndNoDataUnit();
  // Reported once for each level it passed: the check by call, the line, the entry point.
  std::vector<HRESULT> codes;
  for (const QxMemReport& r : Reports())
    if (r.hr == E_OUTOFMEMORY) codes.push_back(r.hr);
  EXPECT_EQ(codes.size(), 3u);
}

// A refusal for want of memory says nothing of the line: on every route that
// turns a refusal into a finding, the check fails with the code the callee
// answered and hands back no finding; the same call refused otherwise is a
// finding.
TEST_F(ValidateVBScriptTest, ALackOfMemoryFailsTheCheckWhereARefusalIsAFinding) {
  struct Route {
    const char* what;
    const char16_t* line;
    const char* op;
    unsigned skip;
    HRESULT answered;
  } routes[] = {
      {"a POV argument", u"x = QX.GetCell(\"A#Sales\")", "IQxvDSTreeInfo::GetItemID", 0, E_OUTOFMEMORY},
      {"a label argument", u"y = QX.Account.IsBase(\"Sales\", \"Sales\")", "IQxvDSTreeInfo::GetItemID", 0,
       E_OUTOFMEMORY},
      // List answers every refusal of the service as an unknown list.
      {"a member list", u"z = QX.Entity.List(\"\", \"Regions\")", "IQxvDSRulesOMEvents::GetMemberListIDFromName", 0,
       QXV_E_UNKNOWN_MEMBERLIST},
      {"a checked call", u"QX.Exp \"A#Forecast = A#Sales\"", "IQxvDSTreeInfo::GetItemID", 0, E_OUTOFMEMORY},
      // The finding's own text comes first, then its line's format.
      {"a finding's format text", u"x = QX.GetCell(\"A#Nope\")", "IQxvDSSystemInfo::GetResourceString", 1,
       E_OUTOFMEMORY},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.what);
    QxMemFailOperation(r.op, E_OUTOFMEMORY, 1, r.skip);
    const Outcome lacked = RunText(r.line);
    EXPECT_HR(r.answered, lacked.hr);
    for (VARTYPE vt : lacked.types) EXPECT_EQ(vt, VT_EMPTY);
    ExpectModesOffAndNoDataUnit();
    if (std::string(r.op) == "IQxvDSSystemInfo::GetResourceString") continue;  // a text has no refusal of its own
    QxMemFailOperation(r.op, E_INVALIDARG, 1, r.skip);
    const Outcome refused = RunText(r.line);
    EXPECT_HR(S_OK, refused.hr);
    ASSERT_EQ(refused.findings.size(), 1u);
    EXPECT_EQ(refused.findings[0].severity, 1);
  }
}

// Lines whose check compares a text with "@POV" in the system locale (a text
// the locale takes for "@POV", its soft hyphens ignored, and too long for a
// string to keep in place, so that the comparison allocates), or reads an
// expression (of a call not made, its source a variable, so that the check
// reads the expression as written). With operator new failing at each of the check's
// calls in turn, the check hands back the unfaulted findings or fails:
// neither a failed comparison nor a text the tokenizer could not read
// becomes a finding.
TEST_F(ValidateVBScriptTest, EachFailedAllocationFailsTheCheckOrChangesNothing) {
  const struct {
    const char* what;
    const char16_t* line;
    std::vector<Finding> findings;  // unfaulted
  } rows[] = {
      {"a node POV", u"x = QX.Node.PCon(\"@P\u00ADO\u00ADV\u00AD\u00AD\u00AD\")", {}},
      {"a list's top", u"x = QX.Custom2.List(\"@P\u00ADO\u00ADV\u00AD\u00AD\u00AD\", \"[Children]\")", {}},
      {"an expression",
       u"QX.Alloc sSource, \"E#Group.A#RentAlloc\", \"[Base]\", \"A#Headcount * 0.5\", \"\"",
       {{1, 3, "Line 1, Information: The argument is not a quoted text; it was not checked.", "sSource", "sSource"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const RuleBytes bytes(Latin1(row.line));
    uint64_t calls = 0;
    const auto run = [&](int64_t arm, bool* fired) {
      QxTestPauseNews(true);
      if (arm < 0)
        QxTestCountNews(true);
      else
        QxTestFailNewAfter(static_cast<uint64_t>(arm));
      const Outcome o = Run(bytes.Get(), 0x0409, [](bool live) { QxTestPauseNews(!live); });
      calls = QxTestNewCalls();
      *fired = arm >= 0 && QxTestNewFailureFired();
      QxTestClearNewFaults();
      return o;
    };
    bool fired = false;
    run(-1, &fired);
    const Outcome unfaulted = run(-1, &fired);
    ASSERT_HR(S_OK, unfaulted.hr);
    ASSERT_EQ(unfaulted.findings, row.findings);
    const uint64_t arms = calls;
    for (uint64_t arm = 0; arm < arms; ++arm) {
      SCOPED_TRACE("operator new failing at call " + std::to_string(arm + 1));
      const Outcome o = run(static_cast<int64_t>(arm), &fired);
      ASSERT_TRUE(fired) << "the armed call was not reached";
      if (FAILED(o.hr)) continue;
      ASSERT_EQ(o.findings, unfaulted.findings);
      ASSERT_EQ(o.errors, unfaulted.errors);
      ASSERT_EQ(o.info, unfaulted.info);
    }
    ExpectModesOffAndNoDataUnit();
  }
}

// ---- findings and their texts -----------------------------------------------------------------

TEST(FormatFindingTest, FillsOnlyTheFirstNumberAndTheFirstText) {
  struct Row {
    const char16_t* format;
    const char* expected;
  } rows[] = {
      {u"Line %d, Error: %s", "Line 12, Error: bad"},
      {u"%s (line %d)", "bad (line 12)"},
      {u"%d %d %s %s", "12 %d bad %s"},
      {u"100%% %x %n %d: %s%", "100%% %x %n 12: bad%"},
      {u"no directives", "no directives"},
      {u"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(U8(QxvFormatFinding(CWideString(row.format), 12, CWideString(u"bad")).Str()), row.expected);
}

TEST_F(ValidateVBScriptTest, FormatTextsComeFromTheSystemInformationInTheGivenLanguage) {
  // A translated format text with directives of its own: they are printed, never read.
  m_server->App()->ResourceStrings()[4025] = u"Zeile %d: %s %s %n";
  m_server->App()->ResourceStrings().erase(4305);  // the built-in default then serves
  m_server->App()->ResourceStrings().erase(4600);  // no text at all for the finding
  const Outcome o = RunText(u"x = QX.GetCell(\"A#Nope\")\ny = QX.GetCell(z)");
  ASSERT_EQ(o.findings.size(), 2u);
  EXPECT_EQ(o.findings[0].description, "Zeile 1: " + kBadArgument + " %s %n");
  EXPECT_EQ(o.findings[1].description, "Line 2, Information: ");
  EXPECT_EQ(m_rules->m_lResourceLanguageID, 0x0409);

  // German has texts of its own; a text it lacks is the one every language shares.
  const Outcome german = Run(RuleBytes(Latin1(u"x = QX.GetCell(\"A#Nope\")\ny = QX.GetCell(z)")).Get(), 1031);
  ASSERT_EQ(german.findings.size(), 2u);
  EXPECT_EQ(german.findings[0].description, "Zeile 1, Fehler: Die Sicht oder das Element ist ung\u00fcltig.");
  EXPECT_EQ(german.findings[1].description, "Zeile 2, Information: ");
  EXPECT_EQ(m_rules->m_lResourceLanguageID, 1031);
}

// ---- the rules validation run ------------------------------------------------------------------

// The host's side of a rules validation: IQxvDSRulesOMValidate, with the
// transaction cells read back from the rules-information object it receives.
class RulesValidationTest : public ValidateVBScriptTest {
 protected:
  void SetUp() override {
    ValidateVBScriptTest::SetUp();
    ASSERT_HR(S_OK, m_rules->QueryInterface(IID_IQxvDSRulesOMValidate, m_validate.PutVoid()));
    QxMemClearRulesInfoRecords();
  }
  void TearDown() override {
    m_validate.Reset();
    QxMemClearRulesInfoRecords();
    ValidateVBScriptTest::TearDown();
  }
  HRESULT SupportsTran(const char16_t* pov) {
    TestBstr b(pov);
    return m_rules->SupportsTran(b.Get());
  }
  bool Validating() {
    VARIANT_BOOL b = 7;
    EXPECT_HR(S_OK, m_validate->IsValidating(&b));
    EXPECT_TRUE(b == VARIANT_TRUE || b == VARIANT_FALSE);
    return b == VARIANT_TRUE;
  }
  // Ends the run; the rows the rules-information object answers (one per cell, eight IDs each).
  struct Ended {
    HRESULT hr = E_FAIL;
    bool gotObject = false;
    std::vector<VARTYPE> types;
    std::vector<std::vector<LONG>> rows;
  };
  Ended End() {
    Ended e;
    IUnknown* unknown = reinterpret_cast<IUnknown*>(1);
    e.hr = m_validate->EndRulesValidation(&unknown);
    QxComPtr<IUnknown> held = QxComPtr<IUnknown>::Adopt(unknown);
    e.gotObject = static_cast<bool>(held);
    if (!held) return e;
    QxComPtr<IQMRRulesInfo> info;
    EXPECT_HR(S_OK, held->QueryInterface(IID_IQMRRulesInfo, info.PutVoid()));
    VARIANT c[8];
    for (VARIANT& x : c) VariantInit(&x);
    EXPECT_HR(S_OK, info->GetICTransDetailCells(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]));
    for (int k = 0; k < 8; ++k) {
      e.types.push_back(c[k].vt);
      const std::vector<LONG> column = Longs(c[k]);
      if (e.rows.size() < column.size()) e.rows.resize(column.size());
      for (size_t i = 0; i < column.size(); ++i) e.rows[i].push_back(column[i]);
      VariantClear(&c[k]);
    }
    return e;
  }
  QxComPtr<IQxvDSRulesOMValidate> m_validate;
};

constexpr LONG kOpenID = -2;

TEST_F(RulesValidationTest, ARunCollectsTheTransactionCellsAndHandsOverCopies) {
  ASSERT_HR(S_OK, m_rules->SetRulesFunction(0));
  EXPECT_FALSE(Validating());
  ASSERT_HR(S_OK, m_validate->BeginRulesValidation());
  EXPECT_TRUE(Validating());
  // Mode 2 everywhere, no data unit, the host's rules function kept.
  EXPECT_EQ(m_rules->m_lValidationMode, QXV_VALIDATION_RULES);
  EXPECT_EQ(m_rules->m_pEntityObj->m_lValidationMode, QXV_VALIDATION_RULES);
  EXPECT_EQ(m_rules->m_pCurrencyObj->m_lValidationMode, QXV_VALIDATION_RULES);
  EXPECT_EQ(m_rules->m_lEntity, -1);
  EXPECT_EQ(m_rules->m_lRulesFunction, 0);

  // The transactions routine's gate is open; a refused POV adds nothing.
  EXPECT_HR(S_OK, SupportsTran(u"S#Budget.E#Germany.A#ICReceivables"));
  EXPECT_HR(QXV_E_SUPPORTSTRAN_ENTITY, SupportsTran(u"E#Group"));  // refused before a list is chosen
  EXPECT_HR(S_OK, SupportsTran(u"A#ICReceivables"));
  EXPECT_HR(S_OK, SupportsTran(u"A#ICPayables.C1#Widgets"));
  // A second begin and a rule-file check are refused and leave the run as it is.
  EXPECT_HR(E_UNEXPECTED, m_validate->BeginRulesValidation());
  EXPECT_HR(E_UNEXPECTED, RunText(u"QX.SupportsTran \"A#Cash\"\n").hr);
  EXPECT_TRUE(Validating());
  // A normal run's list is not touched.
  VARIANT c[8];
  for (VARIANT& x : c) VariantInit(&x);
  EXPECT_HR(S_OK, m_rules->GetICTransDetailCells(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]));
  for (VARIANT& x : c) EXPECT_EQ(x.vt, VT_EMPTY);

  ClearReports();
  const Ended e = End();
  EXPECT_HR(S_OK, e.hr);
  ASSERT_TRUE(e.gotObject);
  EXPECT_EQ(e.rows, (std::vector<std::vector<LONG>>{
                        {kBudget, kOpenID, kGermany, kICReceivables, kOpenID, kOpenID, kOpenID, kOpenID},
                        {kOpenID, kOpenID, kOpenID, kICReceivables, kOpenID, kOpenID, kOpenID, kOpenID},
                        {kOpenID, kOpenID, kOpenID, kICPayables, kWidgets, kOpenID, kOpenID, kOpenID}}));
  EXPECT_TRUE(Reports().empty());
  EXPECT_FALSE(Validating());
  EXPECT_TRUE(m_rules->ValidationICTransDetailCellList().IsEmpty());
  // Ending sets no data unit back.
  ExpectModesOffAndNoDataUnit();
  EXPECT_EQ(QxMemRulesInfoRecords().size(), 1u);
}

TEST_F(RulesValidationTest, EndingOrCancellingWithoutARunHandsOverNothing) {
  const Ended e = End();
  EXPECT_HR(S_OK, e.hr);
  EXPECT_FALSE(e.gotObject);
  EXPECT_HR(S_OK, m_validate->CancelRulesValidation());
  EXPECT_EQ(QxMemCallCount("IQMRRulesInfo::SetICTransDetailCells"), 0u);
  EXPECT_TRUE(Reports().empty());

  // A run without QX.SupportsTran hands over eight VT_EMPTY.
  ASSERT_HR(S_OK, m_validate->BeginRulesValidation());
  const Ended none = End();
  EXPECT_HR(S_OK, none.hr);
  ASSERT_TRUE(none.gotObject);
  EXPECT_EQ(none.types, std::vector<VARTYPE>(8, VT_EMPTY));
  ASSERT_EQ(QxMemRulesInfoRecords().size(), 1u);
  EXPECT_TRUE(QxMemRulesInfoRecords()[0].allEmpty);
}

TEST_F(RulesValidationTest, BeginAndCancelDropEarlierCells) {
  // A rule-file check keeps none of the cells its QX.SupportsTran named.
  Outcome o = RunText(u"QX.SupportsTran \"A#Cash\"\n");
  ASSERT_HR(S_OK, o.hr);
  EXPECT_TRUE(o.findings.empty());
  EXPECT_TRUE(m_rules->ValidationICTransDetailCellList().IsEmpty());
  ASSERT_HR(S_OK, m_validate->BeginRulesValidation());
  EXPECT_TRUE(m_rules->ValidationICTransDetailCellList().IsEmpty());
  EXPECT_HR(S_OK, SupportsTran(u"A#Sales"));
  EXPECT_HR(S_OK, m_validate->CancelRulesValidation());
  EXPECT_FALSE(Validating());
  ExpectModesOffAndNoDataUnit();
  EXPECT_TRUE(m_rules->ValidationICTransDetailCellList().IsEmpty());

  ASSERT_HR(S_OK, m_validate->BeginRulesValidation());
  EXPECT_HR(S_OK, SupportsTran(u"A#ICPayables"));
  const Ended e = End();
  ASSERT_EQ(e.rows.size(), 1u);
  EXPECT_EQ(e.rows[0][3], kICPayables);

  // Uninitialize (here through a new Initialize) empties the list as well.
  ASSERT_HR(S_OK, m_validate->BeginRulesValidation());
  EXPECT_HR(S_OK, SupportsTran(u"A#ICPayables"));
  TestBstr name(u"SAMPLEAPP");
  QxMemServer& s = *m_server;
  ASSERT_HR(S_OK, m_rules->Initialize(name.Get(), s.MemberList(), s.Metadata(), s.Data(), s.CalcStatus(),
                                      s.SystemInfo(), s.SQL(), s.OrgByPeriod(), s.Security()));
  EXPECT_TRUE(m_rules->ValidationICTransDetailCellList().IsEmpty());
  EXPECT_FALSE(Validating());
}

TEST_F(RulesValidationTest, AFailedEndStillClosesTheRun) {
  // A null out-pointer: reported (1, 1), the run closed and its cells dropped.
  ASSERT_HR(S_OK, m_validate->BeginRulesValidation());
  ASSERT_HR(S_OK, SupportsTran(u"A#Sales"));
  ClearReports();
  EXPECT_HR(E_POINTER, m_validate->EndRulesValidation(nullptr));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].hr, E_POINTER);
  EXPECT_EQ(Reports()[0].flag1, 1);
  EXPECT_EQ(U8(Reports()[0].file), "QxvDSRulesOM_Validation.cpp");
  EXPECT_FALSE(Validating());
  EXPECT_TRUE(m_rules->ValidationICTransDetailCellList().IsEmpty());
  EXPECT_EQ(QxMemCallCount("IQMRRulesInfo::SetICTransDetailCells"), 0u);

  // The object refuses the cells: its code passed on (0, 0), no object for the host.
  ASSERT_HR(S_OK, m_validate->BeginRulesValidation());
  ASSERT_HR(S_OK, SupportsTran(u"A#Sales"));
  QxMemFailOperation("IQMRRulesInfo::SetICTransDetailCells", E_OUTOFMEMORY);
  ClearReports();
  const Ended e = End();
  EXPECT_HR(E_OUTOFMEMORY, e.hr);
  EXPECT_FALSE(e.gotObject);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].flag1, 0);
  EXPECT_FALSE(Validating());
  EXPECT_TRUE(m_rules->ValidationICTransDetailCellList().IsEmpty());
  ExpectModesOffAndNoDataUnit();

  // Not initialised: refused unreported.
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  IUnknown* unknown = nullptr;
  VARIANT_BOOL b = 0;
  ClearReports();
  EXPECT_HR(E_UNEXPECTED, fresh->BeginRulesValidation());
  EXPECT_HR(E_UNEXPECTED, fresh->EndRulesValidation(&unknown));
  EXPECT_HR(E_UNEXPECTED, fresh->CancelRulesValidation());
  EXPECT_HR(E_UNEXPECTED, fresh->IsValidating(&b));
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
