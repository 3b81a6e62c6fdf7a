// QxvRulesOMList.h - what the six List methods share: the keywords and their
// order of tests, the resolution of the top text, the member lists of the
// host's member-list service, the labels of an ID list with the system-member
// filters, and the shape of the method (lock, guards, a ladder that reports
// only outside validation, cleanup on every path).
//
// QX.Account, QX.Custom1 to QX.Custom4, QX.Entity and QX.Parent, QX.ICP,
// QX.Scenario and QX.Node each have a List that turns a keyword ("[Base]",
// "[Children]", ...) or the name of a user-defined list, below a top member,
// into a VARIANT array of labels. Each class writes its own List body from
// these pieces; every report names the class's own source file (given by the
// caller in `file`). The pieces take no lock: List holds the object's lock.
#pragma once

#include <vector>

#include "Dimensions/CQxvRulesOMDimension.h"
#include "SafeArrays.h"

// Dimension IDs under which the member-list service keeps its lists.
inline constexpr LONG kQxvScenarioDimension = 0;
inline constexpr LONG kQxvEntityDimension = 4;
inline constexpr LONG kQxvAccountDimension = 6;
inline constexpr LONG kQxvICPDimension = 7;

// Where the IDs of a list come from, chosen by its name.
enum class QxvListSource {
  All,                       // an empty name
  Base,                      // "[Base]"
  Children,                  // "[Children]" (not in Scenarios)
  Descendants,               // "[Descendants]" and "[Hierarchy]"
  Parents,                   // "[Parents]"
  Ancestors,                 // "[Ancestors]"
  System,                    // "[System]" (Accounts, ICPs)
  ConsolMethods,             // "[ConsolMethods]" (Custom)
  Currencies,                // "[Currencies]" (Custom)
  AdjustmentEntities,        // "[Adjustment Entities]" (Entities)
  ParentAdjustmentEntities,  // "[Parent Adjustment Entities]" (Entities)
  ProcessManagement,         // "[Supports Process Management]" (Scenarios)
  MemberList,                // any other name: a list of the member-list service
};

// The keywords one class knows besides the common ones, as a set of bits.
using QxvListKeywords = unsigned;
constexpr QxvListKeywords QxvKeyword(QxvListSource s) { return 1u << static_cast<unsigned>(s); }
inline constexpr QxvListKeywords kQxvCommonListKeywords =
    QxvKeyword(QxvListSource::Base) | QxvKeyword(QxvListSource::Children) |
    QxvKeyword(QxvListSource::Descendants) | QxvKeyword(QxvListSource::Parents) |
    QxvKeyword(QxvListSource::Ancestors);

// The source a list name selects: "" is All; then, in this order, "[Base]",
// "[Children]", "[Descendants]" or "[Hierarchy]", "[Parents]", "[Ancestors]",
// then the class keywords; the first that matches (ASCII case ignored) and
// that the class knows wins; anything else is MemberList.
QxvListSource QxvChooseListSource(const CWideString& name, QxvListKeywords known);

// Whether the validation mode asks the list sources (0 and 2; 1 checks a
// rule file without asking them).
inline bool QxvListAsksSources(LONG lValidationMode) { return lValidationMode == 0 || lValidationMode == 2; }

// The work of one List call: the ID and parent-ID VARIANTs a source fills,
// a third for a source with two outputs, the events interface of the
// member-list service and the labels. Everything is released or cleared when
// the call ends, on every path.
struct QxvListWork {
  QxvListWork() {
    VariantInit(&ids);
    VariantInit(&parents);
    VariantInit(&extra);
  }
  ~QxvListWork() {
    VariantClear(&ids);
    VariantClear(&parents);
    VariantClear(&extra);
  }
  QxvListWork(const QxvListWork&) = delete;
  QxvListWork& operator=(const QxvListWork&) = delete;

  VARIANT ids;
  VARIANT parents;
  VARIANT extra;
  QxComPtr<IQxvDSRulesOMEvents> lists;
  std::vector<CWideString> labels;
};

// The shape of List: takes the object's lock; a null result is E_POINTER,
// then an object not initialised E_UNEXPECTED, both unreported; the result
// is then VT_EMPTY. The body runs under a ladder that reports a
// CQMRException only in validation mode 0 (in modes 1 and 2 the thread's
// error information is discarded) and anything else as 0x80042800 in every
// mode, returning a failing HRESULT the body set, else that code. After a
// failure the result is VT_EMPTY again; the work is released on every path.
template <class Obj, class Body>
HRESULT QxvRunList(Obj& self, const QxCatchLadder& ladder, VARIANT* pResult, Body&& body) noexcept {
  QxCriticalSectionLock lock(self.m_cs);
  if (!pResult) return E_POINTER;
  if (!self.m_bInitialized) return E_UNEXPECTED;
  VariantInit(pResult);
  HRESULT hr = S_OK;
  {
    QxvListWork work;
    try {
      body(work, hr);
    } catch (const CQMRException& e) {
      if (self.m_lValidationMode == 0)
        e.Report(self.m_pIUnkErrorHandler);
      else
        DiscardErrorInfo();
      hr = e.m_hr;
    } catch (...) {
      // A lack of memory is counted, so that the rule-file check does not
      // take the failure for a list that does not exist.
      const HRESULT unexpected = QxEscapedAs(QXV_E_UNEXPECTED);
      ReportError(unexpected, ladder.line, 1, 1, u"", ladder.file, u"", u"", self.m_pIUnkErrorHandler);
      if (SUCCEEDED(hr)) hr = unexpected;
    }
  }
  if (FAILED(hr)) QxVariantReset(pResult);
  return hr;
}

// Raises a failing source call with its HRESULT (flags 0, 0). The pieces
// below report the line of their caller, in the class's file.
void QxvListCheck(HRESULT hr, const OLECHAR* file, LONG whereLine = __builtin_LINE());

// The member IDs and the values for the member-list service that a top text gives.
struct QxvListTop {
  LONG top = kQxvNoMember;
  LONG scenario = kQxvNoMember, year = kQxvNoMember, period = kQxvNoMember, entity = kQxvNoMember;
};

// The thirteen IDs of a POV text through the rules object's GetIDsFromPOVString2
// (bInitLHSDims as given), in POV order; out holds the caller's presets, which
// the parser keeps where the text names nothing. A failure is raised with its
// HRESULT (flags 0, 0).
void QxvListPOVIDs(IQxvDSRulesOMInit* pRulesOMInit, const CWideString& text, BOOL bInitLHSDims, LONG (&out)[13],
                   const OLECHAR* file, LONG whereLine = __builtin_LINE());

// Whether a top text is "@POV" (case ignored as the system locale ignores
// it); a failed comparison is raised, reporting the caller's line in file.
inline bool QxvIsPOVKeyword(const CWideString& text, const OLECHAR* file, LONG whereLine = __builtin_LINE()) {
  return QxvEqualsNoCaseLocale(text, u"@POV", file, whereLine);
}

// The top of a label class: "" none (-1); "@POV" the current member; a text
// without "#" the class's GetMemberID (which reports its own failure); a text
// with "#" the output at povIndex (0 to 12, POV order) of GetIDsFromPOVString2,
// whose scenario, year, period and entity outputs become the service values
// when withService is set. A failing lookup is raised with its HRESULT
// (flags 0, 0), a failed comparison with "@POV" as QxvEqualsNoCaseLocale
// raises it; a negative top becomes -1.
template <class Obj>
QxvListTop QxvResolveListTop(Obj& self, const CWideString& text, LONG current, int povIndex, bool withService,
                             const OLECHAR* file) {
  QxvListTop t;
  if (text.IsEmpty()) return t;
  if (QxvIsPOVKeyword(text, file)) {
    t.top = current;
  } else if (text.Find(u'#') == CWideString::npos) {
    HRESULT hr = self.GetMemberID(text, &t.top);
    if (FAILED(hr)) QxvListCheck(hr, file);
  } else {
    LONG ids[13];
    for (LONG& id : ids) id = kQxvNoMember;
    QxvListPOVIDs(self.m_pRulesOMInit, text, FALSE, ids, file);
    t.top = ids[povIndex];
    if (withService) {
      t.scenario = ids[0];
      t.year = ids[1];
      t.period = ids[2];
      t.entity = ids[4];
    }
  }
  if (t.top < 0) t.top = kQxvNoMember;
  return t;
}

// The common keywords over a class's tree, when `ask`: "" every member,
// "[Base]" and "[Descendants]" below the top (-1 passed as the second
// argument), "[Children]" of the top, "[Parents]" and "[Ancestors]" of a top
// of at least 0 (none for -1). The IDs go into work.ids; a failing call is
// raised with its HRESULT. False for any other source, which is left to the class.
bool QxvTreeListSource(IQxvDSTreeInfo* pTree, QxvListSource source, LONG top, bool ask, QxvListWork& work,
                       const OLECHAR* file, LONG whereLine = __builtin_LINE());

// A list of the member-list service: the service's events interface from the
// host's member-list object (a failing query raised with flags 1, 1; none as
// QXV_E_NOINTERFACE "IQxvDSRulesOMEvents"), the list ID of the name in every
// mode (a failure or -1 raises QXV_E_UNKNOWN_MEMBERLIST with the name), and
// with `enumerate` the members for the POV into work.ids (a failure passed
// on). The parents are not used.
void QxvListFromService(IUnknown* pIUnkMemberList, LONG lDimensionID, const CWideString& name, bool enumerate,
                        const QxvListTop& pov, QxvListWork& work, const OLECHAR* file,
                        LONG whereLine = __builtin_LINE());

// Which system members a class keeps out of its labels.
enum class QxvSystemFilter {
  None,
  Accounts,  // 0x7F000000 to 0x7F00000E
  Custom,    // 0x7F000001 to 0x7F07FFFF and from 0x7F080001 on (0x7F080000 is listed)
};

// Adds the tree's label of each ID of `ids` to work.labels, in array order,
// leaving out IDs below 0 and those the filter keeps out. VT_EMPTY and VT_NULL
// are no IDs; a VARIANT that is no one-dimensional array of 32-bit IDs
// raises QXV_E_SAFEARRAY_ACCESS; a failing label is raised with its HRESULT.
void QxvAddTreeLabels(IQxvDSTreeInfo* pTree, const VARIANT& ids, QxvSystemFilter filter, QxvListWork& work,
                      const OLECHAR* file, LONG whereLine = __builtin_LINE());

// The 32-bit IDs of an array VARIANT; false when it is none (VT_EMPTY and
// VT_NULL are an empty list, true).
bool QxvReadListIDs(const VARIANT& var, std::vector<LONG>* ids);

// Puts the labels into the result when there is at least one (a failure
// raises QXV_E_SAFEARRAY_CREATE); with none the result stays VT_EMPTY.
void QxvPutListLabels(const QxvListWork& work, VARIANT* pResult, const OLECHAR* file,
                      LONG whereLine = __builtin_LINE());
