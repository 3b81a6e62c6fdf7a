// QxvHostCauses.cpp - the one finder of why the component refused a call, from the call as the rule
// file writes it, the code it answered and the reports it made.
#include "QxvHostCauses.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <tuple>
#include <string_view>
#include <vector>

#include "MemDimensions.h"
#include "MemModel.h"
#include "MemReports.h"
#include "QxMemberListKeywords.h"
#include "QxvHostDataUnit.h"
#include "QxvHostMembers.h"
#include "QxvHostOutput.h"
#include "QxvRuleCall.h"
#include "QxvRulesFunction.h"

namespace {

// The arguments of each method that splits POVs, by position: POVs, factors (a number or a POV),
// and an expression or a whole statement.
struct CallArguments {
  const char* name;
  std::vector<size_t> povs, factors;
  size_t expression = SIZE_MAX, statement = SIZE_MAX;
};
const CallArguments kCallArguments[] = {
    {"QX.Clear", {0}, {}},         {"QX.GetCell", {0}, {}},        {"QX.GetCellNoData", {0}, {}},
    {"QX.SetDataWithPOV", {0}, {}}, {"QX.Con", {0}, {}},           {"QX.GetRate", {0}, {}},
    {"QX.SupportsTran", {0}, {}},  {"QX.Input", {0}, {}},          {"QX.NoInput", {0}, {}},
    {"QX.Trans", {0, 1}, {2, 3}},  {"QX.TransPeriodic", {0, 1}, {2, 3}}, {"QX.Alloc", {0, 1, 4}, {}, 3},
    {"QX.DistributeBase", {1}, {}, 2}, {"QX.Dynamic", {}, {}, SIZE_MAX, 0},
    // The sums add the entity to their POV before they split it, so that a POV of no item reads as an
    // account "Sales.E#East": the POV as written is what is wrong.
    {"QX.Entity.SumFromBase", {0}, {}}, {"QX.Parent.SumFromBase", {0}, {}},
    {"QX.Entity.SumFromList", {0}, {}}, {"QX.Parent.SumFromList", {0}, {}},
};

const CallArguments* ArgumentsOf(const std::string& callName) {
  for (const CallArguments& m : kCallArguments)
    if (QxAsciiEqualNoCase(callName, m.name)) return &m;
  return nullptr;
}

// The first POV argument of a call, or factor that is no number, that does not split; empty when each does.
std::string PovArgumentMistake(const CallArguments& m, const std::vector<std::string>& args) {
  for (const size_t k : m.povs)
    if (k < args.size() && !args[k].empty())
      if (std::string why = QxvHostPovMistake(args[k], E_FAIL, 0); !why.empty()) return why;
  // A factor that is no number is a POV, read trimmed.
  for (const size_t k : m.factors)
    if (k < args.size() && !QxvHostTrimmed(args[k]).empty() &&
        QxvHostTrimmed(args[k]).find_first_not_of("0123456789+-.,eE ") != std::string::npos)
      if (std::string why = QxvHostPovMistake(QxvHostTrimmed(args[k]), E_FAIL, 0); !why.empty()) return why;
  return "";
}

// Why a call that answered E_FAIL alone could not split a POV argument or parse its factor, source
// expression or statement: the first such argument, quoted, with the cause; empty when the host cannot tell.
std::string CallArgumentMistake(const std::string& callName, const std::vector<std::string>& args) {
  auto given = [&](size_t k) { return k < args.size() && !QxvHostTrimmed(args[k]).empty(); };
  const CallArguments* found = ArgumentsOf(callName);
  if (!found) return "";
  const CallArguments& m = *found;
  if (std::string why = PovArgumentMistake(m, args); !why.empty()) return why;
  if (given(m.statement)) return QxvHostStatementMistake(args[m.statement]);
  if (m.expression >= args.size() || args[m.expression].empty()) return "";
  // Its POVs split: the expression is what the parser refused.
  const std::string shown = "the expression \"" + args[m.expression] + "\"";
  if (!given(m.expression)) return shown + " is blank";
  std::string why = QxvHostStatementMistake("A#X = " + args[m.expression]);
  // Where the host cannot tell, what to look for, without the words of a whole statement.
  if (const size_t look = why.find("look for"); why.rfind("the statement is no", 0) == 0 && look != std::string::npos)
    why = why.substr(look);
  return why.rfind("the expression ", 0) == 0 ? shown + why.substr(14) : shown + ": " + why;
}

// The statement a call hands over whole (QX.Exp, QX.ABSExp, QX.Dynamic), else its expression as one
// after '=' (QX.Alloc's factor, QX.DistributeBase's source); empty for another call.
std::string StatementOf(const std::string& callName, const std::vector<std::string>& args) {
  const CallArguments* m = ArgumentsOf(callName);
  const bool statement = QxAsciiEqualNoCase(callName, "QX.Exp") || QxAsciiEqualNoCase(callName, "QX.ABSExp") ||
                         (m && m->statement == 0);
  if (statement) return args.empty() ? "" : args[0];
  if (!m || m->expression >= args.size() || QxvHostTrimmed(args[m->expression]).empty()) return "";
  return "=" + args[m->expression];
}

// Where a call refused under the current rules function is allowed: the embedded function of its text
// that belongs to one rules function, else the method's; *routine the routine named.
std::string RulesFunctionMistake(const std::string& callName, const std::string& statement, std::string* routine) {
  if (routine) routine->clear();
  // The embedded functions that belong to one rules function, then the methods that do.
  static const struct {
    const char* name;
    int rulesFunction;
  } kEmbedded[] = {{"QX.View.PeriodNumber", QXV_RF_DYNAMIC},
                   {"QX.Period.NumPerInGen", QXV_RF_DYNAMIC},
                   {"QX.Entity.Sum", QXV_RF_ALLOCATE}},
    kMethods[] = {{"Con", QXV_RF_CONSOLIDATE},          {"ConsolidationCopyAllData", QXV_RF_CONSOLIDATE},
                  {"Alloc", QXV_RF_ALLOCATE},           {"DistributeBase", QXV_RF_ALLOCATE},
                  {"Trans", QXV_RF_TRANSLATE},          {"TransPeriodic", QXV_RF_TRANSLATE},
                  {"DefaultTranslate", QXV_RF_TRANSLATE}, {"NoInput", QXV_RF_NOINPUT},
                  {"Input", QXV_RF_INPUT},              {"Dynamic", QXV_RF_DYNAMIC},
                  {"SupportsTran", QXV_RF_TRANSACTIONS}};
  auto allowed = [routine](const std::string& what, int rulesFunction) {
    const char* name = QxvRoutineOf(rulesFunction);
    if (name && routine) *routine = name;
    return name ? what + " is allowed only in Sub " + name : std::string();
  };
  const std::string upper = QxAsciiUpper(std::string_view(statement));
  for (const auto& f : kEmbedded)
    for (size_t at = 0; (at = upper.find(QxAsciiUpper(std::string_view(f.name)), at)) != std::string::npos; ++at) {
      // QX.Entity.Sum, not QX.Entity.SumFromBase.
      const size_t end = at + std::string_view(f.name).size();
      if (end == statement.size() || !std::isalnum(static_cast<unsigned char>(statement[end])))
        return allowed(f.name, f.rulesFunction);
    }
  const size_t dot = callName.rfind('.');
  const std::string method = dot == std::string::npos ? callName : callName.substr(dot + 1);
  if (QxAsciiUpper(callName).rfind("QX.", 0) != 0 || callName.find('.', 3) != std::string::npos) return "";
  for (const auto& m : kMethods)
    if (QxAsciiEqualNoCase(method, m.name)) return allowed("QX." + std::string(m.name), m.rulesFunction);
  return "";
}

// What a code says is unknown, and the dimensions a suggestion's labels come from; null where it names no label.
const char* UnknownLabelWhat(HRESULT hr, std::vector<LONG>* dims) {
  switch (hr) {
    case QXV_E_BAD_ACCOUNT: *dims = {kMemDimAccount}; return "account";
    case QXV_E_BAD_SCENARIO: *dims = {kMemDimScenario}; return "scenario";
    case QXV_E_BAD_ENTITY: *dims = {kMemDimEntity}; return "entity or parent";
    case QXV_E_BAD_PERIOD: *dims = {kMemDimPeriod}; return "period";
    case QXV_E_BAD_YEAR: *dims = {kMemDimYear}; return "year";
    case QXV_E_BAD_CUSTOM: *dims = {kMemDimCustom1, kMemDimCustom2, kMemDimCustom3, kMemDimCustom4}; return "custom member";
    case QXV_E_BAD_VALUE: *dims = {kMemDimYear, kMemDimView, kMemDimValue}; return "year, view or value";
    case QXV_E_BAD_ICP: *dims = {kMemDimICP}; return "ICP member";
    default: return nullptr;
  }
}

// The labels of `dims` in `app` for a suggestion; none without an application.
std::vector<std::string> LabelsOf(const CMemApplication* app, const std::vector<LONG>& dims) {
  std::vector<std::string> labels;
  if (app)
    for (LONG dim : dims)
      for (std::string& label : QxvHostLabels(*app, dim)) labels.push_back(std::move(label));
  return labels;
}

// Why a destination refused with QXV_E_OUTSIDE_DATAUNIT is none, where the sample application tells: it
// names a parent account or custom member, or a custom member the account does not take, or (given the
// data unit, where the statement may not name its own) a scenario, year, period, entity or value other
// than the data unit's; empty otherwise.
std::string DestinationCause(const std::string& pov, const CMemApplication& app, const QxvHostDataUnit* unit) {
  // The items as the splitter takes them: the character before each '#' names the dimension, and its
  // label runs to the last '.' before the next '#' (an entity's "Parent.Entity" holds one).
  struct Item {
    LONG dim;
    std::string label;
  };
  std::vector<Item> items;
  for (size_t hash = pov.find('#'); hash != std::string::npos;) {
    const size_t next = pov.find('#', hash + 1);
    size_t end = next == std::string::npos ? pov.size() : pov.rfind('.', next);
    if (end == std::string::npos || end < hash) end = pov.size();
    std::string label = pov.substr(hash + 1, end - hash - 1);
    label.erase(0, std::min(label.find_first_not_of(' '), label.size()));
    label.erase(label.find_last_not_of(' ') + 1);
    static const std::string_view kPrefixes = "SYPWEVAI1234";
    const size_t at = hash == 0 ? std::string_view::npos : kPrefixes.find(QxAsciiUpper(pov[hash - 1]));
    if (at != std::string_view::npos) items.push_back(Item{static_cast<LONG>(at), std::move(label)});
    hash = next;
  }
  auto find = [&app](LONG dim, const std::string& label) { return app.Dim(dim).FindLabel(QxFromUtf8(label)); };
  auto customName = [](LONG dim) { return "Custom" + std::to_string(dim - kMemDimCustom1 + 1); };
  for (const Item& item : items) {
    if (item.dim != kMemDimAccount && item.dim < kMemDimCustom1) continue;
    const LONG id = find(item.dim, item.label);
    if (id < 0 || !app.Dim(item.dim).HasChildren(id)) continue;
    const std::string what = item.dim == kMemDimAccount ? "account" : customName(item.dim) + " member";
    return item.label + " is a parent " + what + ", the sum of its children: rules write only base members";
  }
  // A custom member outside the account's own: the account names the top member of each custom dimension
  // whose members (it and those below it) its cells take.
  const auto account = std::find_if(items.rbegin(), items.rend(), [](const Item& i) { return i.dim == kMemDimAccount; });
  const CMemMember* a = account == items.rend() ? nullptr : app.Member(kMemDimAccount, find(kMemDimAccount, account->label));
  for (const Item& item : items) {
    if (!a || QxvIsSystemAccount(a->id) || item.dim < kMemDimCustom1) continue;
    const LONG top = a->account.customTop[static_cast<size_t>(item.dim - kMemDimCustom1)];
    const CMemMember* member = app.Member(item.dim, find(item.dim, item.label));
    if (!member || QxMemIsValidBelowTop(app.Dim(item.dim), top, member)) continue;
    const std::string topLabel = QxvHostLabel(app, item.dim, top);
    return item.label + " is not a " + customName(item.dim) + " member of account " + QxvHostLabel(app, kMemDimAccount, a->id) +
           ", which takes " + (app.Dim(item.dim).HasChildren(top) ? topLabel + " and the members below it" : topLabel + " alone");
  }
  if (!unit) return "";
  for (const Item& item : items) {
    LONG id = -1, own = -1;
    const char* what = nullptr;
    switch (item.dim) {
      case kMemDimScenario: what = "scenario", own = unit->scenario; break;
      case kMemDimYear: what = "year", own = unit->year; break;
      case kMemDimPeriod: what = "period", own = unit->period; break;
      case kMemDimEntity: what = "entity", own = unit->entity; break;
      case kMemDimValue: what = "value", own = unit->value; break;
      default: continue;
    }
    // An entity item may name its parent first; a relative value (<Entity Currency>) stands for a currency's.
    const std::string label = item.dim == kMemDimEntity ? item.label.substr(item.label.rfind('.') + 1) : item.label;
    id = find(item.dim, label);
    const bool relative = item.dim == kMemDimValue && QxvHostIsRelativeValue(id);
    if (relative) id = QxvHostAbsoluteValue(app, id, unit->entity, unit->parent);
    if (id < 0 || id == own) continue;
    return label + (relative ? " (" + QxvHostLabel(app, item.dim, id) + ")" : "") + " is not the data unit's " + what +
           " (" + QxvHostLabel(app, item.dim, own) + "): rules write only into the current data unit";
  }
  return "";
}

std::vector<std::pair<LONG, std::string>> g_memberLists;  // the member-list service's lists: dimension, name

// The dimension whose object refused a report's year, view or value label; -1 where it does not say.
LONG RefusedBy(std::u16string_view file) {
  if (file == u"CQxvRulesOMYears.cpp") return kMemDimYear;
  if (file == u"CQxvRulesOMViews.cpp") return kMemDimView;
  if (file == u"CQxvRulesOMValues.cpp") return kMemDimValue;
  return -1;
}

// The list meant, of the keywords and the lists the service answers; a bracketed name is also a list's
// name in brackets ([Regionz] for Regions).
std::string ListMeant(const std::string& name) {
  // A list of that name is of another dimension.
  std::string of;
  for (const auto& [dim, list] : g_memberLists)
    if (QxAsciiEqualNoCase(list, name)) of += std::string(of.empty() ? "" : " and of ") + QxMemDimensionName(dim);
  if (!of.empty()) return "; " + name + " is a member list of " + of;
  std::vector<std::string> lists, names;
  for (const auto& [dim, list] : g_memberLists) lists.push_back(list);
  names = lists;
  for (const char16_t* k : kQxMemberListKeywords) names.push_back(QxToUtf8(k, std::char_traits<char16_t>::length(k)));
  std::string guess = QxvHostDidYouMean(name, names);
  if (guess.empty() && name.size() > 2 && name.front() == '[' && name.back() == ']')
    guess = QxvHostDidYouMean(name.substr(1, name.size() - 2), lists);
  return guess;
}

std::string LabelCause(HRESULT hr, const std::string& param, const CMemApplication* app,
               const QxvHostDataUnit* unit = nullptr, std::u16string_view reportFile = {}) {
  // A check's file can misspell one label on many lines: each is judged once against the application.
  static std::map<std::tuple<HRESULT, std::string, std::u16string, const CMemApplication*>, std::string> judged;
  const auto key = std::make_tuple(hr, param, std::u16string(reportFile), app);
  if (const auto it = judged.find(key); !unit && it != judged.end()) return it->second;
  // A label the application does not have gets the closest one, as an option's label does.
  std::vector<LONG> dims;
  const bool label = UnknownLabelWhat(hr, &dims) != nullptr;
  // A year, view or value label is that of the one dimension whose object refused it.
  if (const LONG by = hr == QXV_E_BAD_VALUE ? RefusedBy(reportFile) : -1; by >= 0) dims = {by};
  const std::vector<std::string> labels = label ? LabelsOf(app, dims) : std::vector<std::string>{};
  // A label of another dimension the code covers (Opening, a Custom2 member, given for Custom1) is said to be
  // one, not offered back as the label meant.
  for (LONG dim : dims)
    if (app && app->Dim(dim).FindLabel(QxFromUtf8(param)) >= 0)
      return ", parameter \"" + QxvHostShown(param) + "\"; " + QxvHostShown(param) + " is a " + QxMemDimensionName(dim) +
             " member";
  // A destination refused says why, where the application tells.
  const std::string destination = hr == QXV_E_OUTSIDE_DATAUNIT && app ? DestinationCause(param, *app, unit) : "";
  const std::string meant = hr == QXV_E_UNKNOWN_MEMBERLIST ? ListMeant(param) : QxvHostDidYouMean(param, labels);
  std::string why = destination.empty() ? "" : "; " + destination;
  if (label && dims.size() == 1 && hr == QXV_E_BAD_VALUE)
    why += "; the " + QxAsciiLower(std::string_view(QxMemDimensionName(dims[0]))) + " dimension has no label " + param;
  if (label && meant.empty()) why += QxvHostOperatorInLabel(param);
  std::string cause = ", parameter \"" + QxvHostShown(param) + "\"" + QxvHostShown(meant) + QxvHostShown(why);
  if (!unit) judged.emplace(key, cause);
  return cause;
}

}  // namespace

void QxvHostSetMemberLists(const std::vector<std::pair<LONG, std::u16string>>& lists) {
  g_memberLists.clear();
  for (const auto& [dim, name] : lists) g_memberLists.emplace_back(dim, QxToUtf8(name.data(), name.size()));
}

namespace {

// What a refusal's reports add to its code: the amount or factor beyond the range of an amount, the POV
// a method could not split, the number or label a report names (with the label meant); kNone when they
// add nothing. A check's finding holds the one report that names its parameter.
QxvHostCause ReportCause(const QxvHostRefusal& r, const CMemApplication* app, const QxvHostDataUnit* unit) {
  const HRESULT hr = r.hr;
  auto utf8 = [](const std::u16string& s) { return QxToUtf8(s.data(), s.size()); };
  // The component raises E_INVALIDARG itself (flags 1, 1) only for an amount, or the sum a write that
  // adds would store, that is no finite number (no parameter), or for an allocation's factor that
  // is none (the factor as the parameter); a sibling's refusal reaches it passed on.
  for (const QxMemReport& report : r.reports) {
    if (r.check || hr != E_INVALIDARG || report.hr != E_INVALIDARG || report.flag1 != 1 || report.flag2 != 1) continue;
    const std::string what = report.param.empty() ? "the amount to write, or its sum with what the cell holds,"
                                                  : "the factor \"" + QxvHostShown(utf8(report.param)) + "\", or a step of it,";
    return {QxvHostCause::kArgument, what + " is beyond the range of an amount (about 1.8E+308 at most)"};
  }
  // The splitter reports no parameter: the POV is the message of the method that called it.
  for (const QxMemReport& report : r.reports)
    if (!r.check && hr == E_FAIL && !report.message.empty())
      if (std::string why = QxvHostPovSyntaxMistake(utf8(report.message)); !why.empty())
        return {QxvHostCause::kArgument, why};
  for (const QxMemReport& report : r.reports) {
    if (report.param.empty()) continue;
    const std::string param = utf8(report.param);
    if (std::string why = QxvHostNumberMistake(param); !why.empty()) return {QxvHostCause::kNumber, why};
    // A method that failed because a label or member list of it is none (QX.Entity.NumBase("Nowhere"),
    // QX.Entity.SumFromList("A#Sales", "Regon")) says so, as the rule-file check's finding does, rather
    // than what the method could not do.
    std::vector<LONG> dims;
    const bool names = UnknownLabelWhat(report.hr, &dims) || report.hr == QXV_E_UNKNOWN_MEMBERLIST;
    if (report.hr != hr && !UnknownLabelWhat(hr, &dims) && hr != QXV_E_UNKNOWN_MEMBERLIST && names)
      if (const char* meaning = QxHResultMeaning(report.hr))
        return {QxvHostCause::kArgument,
                QxvHostWithoutParameterNote(meaning) + LabelCause(report.hr, param, app, unit, report.file)};
    return {QxvHostCause::kParameter, LabelCause(hr, param, app, unit, report.file)};
  }
  return {};
}

}  // namespace

std::string QxvHostWithoutParameterNote(std::string meaning) {
  // The note ends the meaning, or stands before its closing period.
  const size_t note = meaning.rfind(" (parameter: ");
  const size_t close = note == std::string::npos ? note : meaning.find(')', note);
  const size_t end = meaning.size() - (meaning.back() == '.' ? 1 : 0);
  if (close != std::string::npos && close + 1 == end) meaning.erase(note, close + 1 - note);
  return meaning;
}

std::string QxvHostPovMistake(const std::string& pov, HRESULT hr, size_t firstReport, const CMemApplication* app) {
  const std::string syntax = hr == E_FAIL ? QxvHostPovSyntaxMistake(pov) : "";
  if (!syntax.empty()) return syntax;
  const std::string prefix = hr == E_FAIL ? QxvHostPrefixMistake(pov) : "";
  if (!prefix.empty()) return prefix;
  std::vector<LONG> dims;
  const char* what = UnknownLabelWhat(hr, &dims);
  if (!what) return "";
  const std::vector<std::string> labels = LabelsOf(app, dims);
  const std::vector<QxMemReport> reports = QxMemReports();
  for (size_t i = firstReport; i < reports.size(); ++i)
    if (!reports[i].param.empty())
      return QxvHostNoMember(what, QxToUtf8(reports[i].param.data(), reports[i].param.size()), labels);
  return pov + " names a label the sample application does not have";
}

namespace {

// Where the data unit has no node for QX.Node to answer of, when the call names none ("" or "@POV").
std::string NoNodeCause(const QxvHostRefusal& r, const CMemApplication& app, const QxvHostDataUnit& unit) {
  if (QxAsciiUpper(r.call).rfind("QX.NODE.", 0) != 0 || r.call.find('.', 8) != std::string::npos) return "";
  if (unit.parent != -1 && QxMemIsNodeValue(unit.value)) return "";
  const std::string pov = r.args.empty() ? "" : r.args[0].text;
  if (pov.find_first_not_of(' ') != std::string::npos && !QxAsciiEqualNoCase(pov, "@POV")) return "";
  // Only a node value has a parent; the rules object takes none with another.
  return unit.parent == -1 ? "the data unit has no node: its parent is none (run it with --parent and a node value)"
                           : "the data unit has no node: its value " + QxvHostLabel(app, kMemDimValue, unit.value) +
                                 " is no node value, which alone has a parent (run it with a node value such as "
                                 "--value '[Proportion]')";
}

// What a chain gets wrong of its objects' members: a name its object has not, a count of arguments its
// member does not take, a member of what answers no object, in its links or those of a call it passes.
std::string ChainCause(const QxvHostRefusal& r) {
  if (!r.root || (r.hr != DISP_E_UNKNOWNNAME && r.hr != DISP_E_BADPARAMCOUNT && r.hr != DISP_E_TYPEMISMATCH)) return "";
  std::string mistake = QxvHostChainMistake(r.root, r.rootName, QxvHostChainLinks(r.chain));
  for (const QxvRuleCall& link : r.chain)
    for (const QxvRuleArg& arg : link.args)
      if (mistake.empty() && arg.kind == QxvRuleArgKind::kCall)
        mistake = QxvHostChainMistake(r.qx, "QX", QxvHostChainLinks(QxvRuleInnerChain(arg)));
  return mistake;
}

// What the call's own text tells of a refusal whose code only names its kind: a statement that cannot
// be parsed, an expression that misses an operand or embeds a function wrongly, the routine a call is
// allowed in, a POV argument that cannot be split.
QxvHostCause CallCause(const QxvHostRefusal& r, const std::vector<std::string>& values) {
  const HRESULT hr = r.hr;
  const std::string& call = r.call;
  // A statement QX.Exp or QX.ABSExp could not parse, which it answers E_FAIL alone for.
  if (hr == E_FAIL && (QxAsciiEqualNoCase(call, "QX.Exp") || QxAsciiEqualNoCase(call, "QX.ABSExp"))) {
    if (r.args.empty() && !r.check) return {QxvHostCause::kStatement, ""};
    bool pov = false;
    if (!r.args.empty()) {
      std::string why = QxvHostStatementMistake(r.args[0].text, &pov);
      return {pov ? QxvHostCause::kSyntax : QxvHostCause::kStatement, std::move(why)};
    }
  }
  const std::string statement = StatementOf(call, values);
  const size_t equals = statement.find('=');
  if (hr == QXV_E_OPERAND_COUNT && !statement.empty())
    if (std::string why = QxvHostOperandCountMistake(statement); !why.empty()) return {QxvHostCause::kWhy, why};
  if (equals != std::string::npos)
    if (std::string why = QxvHostEmbeddedMistake(QxvHostTrimmed(std::string_view(statement).substr(equals + 1)), hr);
        !why.empty())
      return {QxvHostCause::kWhy, why};
  if (hr == QXV_E_WRONG_RULES_FUNCTION) {
    std::string text = call;  // where the call's embedded functions are looked for
    for (const QxvRuleArg& a : r.args) text += "\n" + a.text;
    QxvHostCause c{QxvHostCause::kWhy, ""};
    c.text = RulesFunctionMistake(call, text, &c.allowedIn);
    if (!c.text.empty()) return c;
  }
  // An argument the method could not split or parse, which it answers E_FAIL for, or which it changed first.
  const CallArguments* m = ArgumentsOf(call);
  std::string why = hr != E_FAIL ? (r.check || !m ? "" : PovArgumentMistake(*m, values))
                    : call.empty() ? (r.argument.empty() ? "" : QxvHostPovMistake(r.argument, E_FAIL, 0))
                                   : CallArgumentMistake(call, values);
  // A method that answers a code of its own for a POV argument the splitter refused (QX.Node.PCon("Sales")
  // answers QXV_E_PCON) says the POV's cause, as the check of that argument does.
  for (const QxMemReport& report : r.reports) {
    if (!why.empty() || r.check || report.hr != E_FAIL || report.message.empty()) continue;
    const std::string pov = QxToUtf8(report.message.data(), report.message.size());
    if (std::find(values.begin(), values.end(), pov) != values.end()) why = QxvHostPovSyntaxMistake(pov);
  }
  if (!why.empty()) return {QxvHostCause::kArgument, why};
  return {};
}

// What the check alone cannot know, which a run has: a number beyond the doubles, which it never evaluates.
QxvHostCause CheckCause(const QxvHostRefusal& r, const std::vector<std::string>& values) {
  if (!r.check) return {};
  std::vector<std::string> texts = values;
  if (r.call.empty()) texts.push_back(r.argument);
  for (const std::string& t : texts)
    if (r.hr == QXV_E_UNEXPECTED || r.hr == E_INVALIDARG)
      if (std::string number = QxvHostStatementNumberMistake("A#X = " + t); !number.empty())
        return {QxvHostCause::kNumber, number};
  return {};
}

}  // namespace

QxvHostCause QxvHostCauseOf(const QxvHostRefusal& r, const CMemApplication* app, const QxvHostDataUnit* unit) {
  if (!FAILED(r.hr)) return {};
  // The arguments a POV, an expression or a statement can be: strings.
  std::vector<std::string> values;
  for (const QxvRuleArg& a : r.args) values.push_back(a.kind == QxvRuleArgKind::kString ? a.text : "");
  if (unit && app)
    if (std::string why = NoNodeCause(r, *app, *unit); !why.empty()) return {QxvHostCause::kWhy, why};
  if (const std::string chain = ChainCause(r); !chain.empty()) {
    // What the arguments get wrong follows what the chain does.
    QxvHostRefusal rest = r;
    rest.root = nullptr;
    const QxvHostCause more = QxvHostCauseOf(rest, app, unit);
    return {QxvHostCause::kChain, chain + (more.kind == QxvHostCause::kParameter ? more.text
                                           : more.kind == QxvHostCause::kNone    ? ""
                                                                                 : ": " + more.text)};
  }
  if (QxvHostCause c = CallCause(r, values); c.kind != QxvHostCause::kNone) return c;
  if (QxvHostCause c = CheckCause(r, values); c.kind != QxvHostCause::kNone) return c;
  if (QxvHostCause c = ReportCause(r, app, unit); c.kind != QxvHostCause::kNone) {
    c.byReport = true;
    return c;
  }
  // An entity sum over the current entity, which a check has not: a run for an entity computes it.
  const std::string statement = StatementOf(r.call, values);
  if (const size_t equals = statement.find('='); r.check && r.hr == QXV_E_BAD_ENTITY && equals != std::string::npos) {
    const std::string expression = QxvHostTrimmed(std::string_view(statement).substr(equals + 1));
    if (QxvHostSumsOverTheCurrentEntity(expression))
      return {QxvHostCause::kWhy, "the expression \"" + expression +
                                      "\" calls QX.Entity.SumFromBase without an entity, which sums over the current "
                                      "entity's base entities; the check runs for no data unit and so has no current "
                                      "entity"};
  }
  // A label refused without a report (a member list's, a period's, whose lookup leaves the relative keywords
  // to try) is the argument refused.
  const HRESULT hr = r.hr;
  if (!r.argument.empty() && (hr == QXV_E_UNKNOWN_MEMBERLIST || hr == QXV_E_BAD_PERIOD || hr == QXV_E_BAD_YEAR))
    return {QxvHostCause::kParameter, LabelCause(hr, r.argument, app)};
  return {};
}

bool QxvHostIsExpCall(const QxvRuleStatement& st) {
  if (!st.object.empty() || st.chain.size() != 1) return false;
  return QxAsciiEqualNoCase(st.chain[0].name, "Exp") || QxAsciiEqualNoCase(st.chain[0].name, "ABSExp");
}

QxvHostRefusal QxvHostRefusalOf(std::string_view script) {
  QxvHostRefusal r;
  auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  // The first `QX.` that begins a name, and the links after it.
  size_t at = 0, end = 0;
  for (; at + 3 < script.size(); ++at) {
    if (!QxAsciiEqualNoCase(script.substr(at, 3), "QX.") || (at > 0 && (isName(script[at - 1]) || script[at - 1] == '.')))
      continue;
    for (end = at + 3; end < script.size() && (isName(script[end]) || (script[end] == '.' && end + 1 < script.size() &&
                                                                         std::isalpha(static_cast<unsigned char>(script[end + 1]))));)
      ++end;
    if (end > at + 3) break;
  }
  if (at + 3 >= script.size()) {
    r.argument = std::string(script);
    return r;
  }
  r.call = std::string(script.substr(at, end - at));
  // Its arguments, with or without parentheses: a string standing alone in one is its value, another
  // literal its text.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  size_t i = end;
  while (i < script.size() && blank(script[i])) ++i;
  if (i < script.size() && script[i] == '(') ++i;
  QxvRuleArg arg;
  int strings = 0;
  std::string other;  // what the argument holds outside its strings
  auto next = [&] {
    if (strings != 1 || !other.empty()) arg = QxvRuleArg{QxvRuleArgKind::kNumber, strings ? "" : other};
    r.args.push_back(std::move(arg));
    arg = {};
    other.clear();
    strings = 0;
  };
  for (int depth = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '"') {
      ++strings;
      for (++i; i < script.size(); ++i) {
        if (script[i] != '"') {
          arg.text += script[i];
        } else if (i + 1 < script.size() && script[i + 1] == '"') {
          arg.text += '"';
          ++i;
        } else {
          break;
        }
      }
    } else if (c == ')' && depth == 0) {
      break;
    } else if (c == ',' && depth == 0) {
      next();
    } else if (!blank(c)) {
      other += c;
      depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    }
  }
  next();
  return r;
}
