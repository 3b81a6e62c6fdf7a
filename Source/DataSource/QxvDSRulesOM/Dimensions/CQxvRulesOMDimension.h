// CQxvRulesOMDimension.h - what the twelve dimension objects share.
//
// The dimension objects (QX.Scenario ... QX.Node) are made and owned by the
// rules object; each has its own lock m_cs, an initialised flag, a validation
// mode and a borrowed error handler, which the rules object writes directly.
// This header gives the pieces they have in common: the shape of a script
// method (lock, null out-pointer, preset, initialised test, catch ladder,
// reset of the out value after a failure), the label lookup with its special
// labels, the label of an ID, the three hierarchy counts, the label rule of
// the script methods, and the acquisition of sibling interfaces in
// Initialize. The routines take the object's fields as arguments or reach
// them by name (m_cs, m_bInitialized, m_pIUnkErrorHandler,
// m_lCurrentMemberID), so each class keeps its own field order.
#pragma once

#include <utility>

#include "QMRException.h"
#include "QxDispatch.h"
#include "QxPlatform.h"
#include "QxvDSMetadata.h"
#include "QxvMemberIDs.h"
#include "Module/QxvDSRulesOMDispatchTables.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvRulesOMInterfaces.h"
#include "WideString.h"

// Member IDs that the label lookups give besides real members.
inline constexpr LONG kQxvNoMember = -1;          // none, not found, or the whole dimension in counts
inline constexpr LONG kQxvAllMembers = -2;        // "ALL"
inline constexpr LONG kQxvAnyMember = -3;         // "ANYONE"
inline constexpr LONG kQxvNoneMember = 0;         // "NONE" and the empty label
// Every member ID of a POV that is a numeric constant, and of a constant operand's record.
inline constexpr LONG kQxvConstant = -5;

// Value members 1 to 8 are the node values ([Proportion], [Elimination], ...):
// their data units are nodes, kept in the node cube.
inline constexpr bool QxvIsNodeValue(LONG lValue) { return lValue >= 1 && lValue <= 8; }

// ---- the out value of a script method ------------------------------------

// Puts the out value back to its preset after a failure; a text or VARIANT
// already handed over is freed.
template <class T>
inline void QxvResetOut(T* out, const T& preset) noexcept {
  *out = preset;
}
inline void QxvResetOut(BSTR* out, const BSTR&) noexcept {
  SysFreeString(*out);
  *out = nullptr;
}
inline void QxvResetOut(VARIANT* out, const VARIANT&) noexcept {
  VariantClear(out);
  VariantInit(out);
}
template <class T>
inline void QxvPresetOut(T* out, const T& preset) noexcept {
  *out = preset;
}
inline void QxvPresetOut(VARIANT* out, const VARIANT&) noexcept { VariantInit(out); }

// The preset of a VARIANT result: VT_EMPTY.
inline VARIANT QxvEmptyVariant() noexcept {
  VARIANT v;
  VariantInit(&v);
  return v;
}

// Which guard of a script method comes first.
enum class QxvGuards {
  NullFirst,  // a null out-pointer gives E_POINTER before the initialised test
  InitFirst,  // not initialised gives E_UNEXPECTED before the null test
};

// What a failure does to the out value.
enum class QxvOnFailure {
  ResetOut,  // back to its preset
  KeepOut,   // as the one sibling call that writes it left it
};

// The shape of a dimension object's script method: takes m_cs for the whole
// call; refuses a null out-pointer with E_POINTER (never E_INVALIDARG);
// presets the out value; answers E_UNEXPECTED while not initialised, without
// a report; runs the body under the catch ladder (a CQMRException is
// reported with m_pIUnkErrorHandler and its code returned; anything else,
// a thrown LONG included, is reported as 0x80042800); after a failure puts
// the out value back to its preset (unless onFailure keeps it). The body gets
// the result to set.
template <class Obj, class T, class Body>
HRESULT QxvRunScriptMethod(Obj& self, const QxCatchLadder& ladder, T* out, const T& preset, Body&& body,
                           QxvGuards guards = QxvGuards::NullFirst,
                           QxvOnFailure onFailure = QxvOnFailure::ResetOut) noexcept {
  QxCriticalSectionLock lock(self.m_cs);
  if (guards == QxvGuards::InitFirst && !self.m_bInitialized) {
    if (out) QxvPresetOut(out, preset);  // a refused call still leaves the preset
    return E_UNEXPECTED;
  }
  if (!out) return E_POINTER;
  QxvPresetOut(out, preset);
  if (!self.m_bInitialized) return E_UNEXPECTED;
  HRESULT hr = QxRunMethod(self.m_pIUnkErrorHandler, ladder, std::forward<Body>(body));
  if (FAILED(hr) && onFailure == QxvOnFailure::ResetOut) QxvResetOut(out, preset);
  return hr;
}

// IDFromMember and MemberFromID of the label classes: the class's own lookup,
// whose failure (reported there as the lookup reports) is reported again
// with the method's code.
template <class Obj>
HRESULT QxvIDFromMember(Obj& self, const QxCatchLadder& ladder, BSTR bstrMember, LONG* plItemID) noexcept {
  return QxvRunScriptMethod(self, ladder, plItemID, LONG{-1}, [&](HRESULT&) {
    if (FAILED(self.GetMemberID(CWideString(bstrMember), plItemID)))
      throw CQMRException(QXV_E_IDFROMMEMBER, ladder.line, 1, 1, ladder.file, u"", u"");
  });
}

template <class Obj>
HRESULT QxvMemberFromID(Obj& self, const QxCatchLadder& ladder, LONG lItemID, BSTR* pbstrMember) noexcept {
  return QxvRunScriptMethod(self, ladder, pbstrMember, BSTR{}, [&](HRESULT&) {
    if (FAILED(self.GetMemberLabel(lItemID, pbstrMember)))
      throw CQMRException(QXV_E_MEMBERFROMID, ladder.line, 1, 1, ladder.file, u"", u"");
  });
}

// An allocated empty text (not null): the answer of Member while no member is current.
BSTR QxvNewEmptyText(const OLECHAR* file, LONG whereLine = __builtin_LINE());

// Whether text equals keyword ignoring case as the system locale ignores it.
// A comparison that fails says nothing of the text: it is raised (flags 1,
// 1) with its cause's code, E_OUTOFMEMORY for a lack of memory.
bool QxvEqualsNoCaseLocale(const CWideString& text, const OLECHAR* keyword, const OLECHAR* file,
                           LONG whereLine = __builtin_LINE());

// ---- label lookups -------------------------------------------------------

// The tree's own answer for a label, without special labels: S_OK with -1
// when the dimension does not have it; the call's HRESULT when it failed.
HRESULT QxvTreeItemID(IQxvDSTreeInfo* pTree, std::u16string_view label, LONG* plID);

// How a class settles a label that its tree does not have.
enum class QxvLabelKind {
  Standard,  // "", "NONE" 0; "ALL" -2; "ANYONE" -3 (Accounts, Custom, Scenarios, Views)
  Entity,    // as Standard, and "[None]" 0 (Entities)
  ICP,       // "" is 0x7F000000 without a lookup; no other special label
  Value,     // "" is 0 without a lookup; a found "NONE" is 0 in place of its ID
  Year,      // no special labels; a label not found is reported only when the
             // lookup call itself failed and no validation mode is set
  Period,    // as Year, and a failed lookup call also answers badLabel
};

// The label lookup of the label dimensions, all of GetMemberID but the lock.
// Null ID: E_POINTER; the ID is -1; not initialised: E_UNEXPECTED. The tree's
// GetItemID gives the ID; a label it does not have (a failed call or -1) is
// settled by the kind's special labels, or fails with badLabel (flags 1, 1,
// the label as parameter), reported with errorHandler (see Year). When the
// lookup call itself failed, the ID is -1 and, but for Period, its HRESULT
// is returned, also for a special label. shape names the class's file and line.
HRESULT QxvLookupMemberID(const QxCatchLadder& ladder, QxvLabelKind kind, HRESULT badLabel, BOOL bInitialized,
                          LONG lValidationMode, IQxvDSTreeInfo* pTree, IUnknown* pIUnkErrorHandler,
                          std::u16string_view label, LONG* plID) noexcept;

// The label of a member ID, all of GetMemberLabel but the lock. Null label:
// E_POINTER; the label is null; not initialised: E_UNEXPECTED. The tree's
// GetItemLabel gives it; its failure is reported with its HRESULT (flags 0,
// 0) and returned, the label freed and null.
HRESULT QxvLookupMemberLabel(const QxCatchLadder& ladder, BOOL bInitialized, IQxvDSTreeInfo* pTree,
                             IUnknown* pIUnkErrorHandler, LONG lID, BSTR* pbstrLabel) noexcept;

// The three hierarchy counts of Accounts, Custom and Entities.
enum class QxvCount { Children, Base, Descendants };

struct QxvCountTarget {
  BOOL bInitialized;
  IQxvDSTreeInfo* pTree;
  IUnknown* pIUnkErrorHandler;
  LONG lCurrentMemberID;
  HRESULT badLabel;  // the class's code for a label not in the dimension
};

// Null count: E_POINTER; the count is 0; not initialised: E_UNEXPECTED. The
// label: empty is the current member, "ALL" (ASCII case ignored) -1, the whole
// dimension; any other goes to the tree lookup directly (no other special
// labels), a label not found failing with badLabel and the label. The tree
// counts; a failing children count raises QXV_E_NUMCHILD, a failing base or
// descendant count passes the tree's HRESULT on. Failures are reported with
// the target's handler; the count is then 0. flag goes to the base count only.
HRESULT QxvCountMembers(const QxCatchLadder& ladder, QxvCount which, const QxvCountTarget& target,
                        const CWideString& label, LONG* plCount, LONG lFlag) noexcept;

// The label rule of the script methods that take a member label: an empty
// label stands for the current member; any other goes through the class's
// GetMemberID, whose failure (already reported with the label) is raised
// again with the method's own code, flags 1, 1 and no parameter.
template <class Obj>
LONG QxvMemberOfLabel(Obj& self, BSTR bstrLabel, HRESULT methodCode, const OLECHAR* file,
                      LONG whereLine = __builtin_LINE()) {
  CWideString label(bstrLabel);
  if (label.IsEmpty()) return self.m_lCurrentMemberID;
  LONG id = kQxvNoMember;
  if (FAILED(self.GetMemberID(label, &id)))
    throw CQMRException(methodCode, whereLine, 1, 1, file, u"", u"");
  return id;
}

// The member a label names through the class's GetMemberID alone (an empty
// label too, never the current member). A failure (already reported with the
// label) or the ID -1 raises code, flags 1, 1, no parameter.
template <class Obj>
LONG QxvMemberIDOrRaise(Obj& self, BSTR bstrLabel, HRESULT code, const OLECHAR* file,
                        LONG whereLine = __builtin_LINE()) {
  LONG id = kQxvNoMember;
  if (FAILED(self.GetMemberID(CWideString(bstrLabel), &id)) || id == kQxvNoMember)
    throw CQMRException(code, whereLine, 1, 1, file, u"", u"");
  return id;
}

// ---- script methods several classes share ------------------------------------
//
// Each runs in the method shape above with the class's own lock, handler and
// file (from shape); the class passes its tree or attribute interface and the
// attribute call. Codes are raised with flags 1, 1 and no parameter.

// UD1 to UD3 (lIndex 1 to 3, codes QXV_E_UD1 to QXV_E_UD3): the member by the
// label rule; no member (-1) is an allocated empty text without a call;
// otherwise the dimension's user-defined text. Every failure raises the code.
template <class Obj, class Itf>
HRESULT QxvUserDefinedText(Obj& self, const QxCatchLadder& ladder, Itf* pAttrs,
                           HRESULT (Itf::*getText)(LONG, LONG, BSTR*), BSTR bstrLabel, LONG lIndex,
                           BSTR* pbstrText) noexcept {
  const HRESULT code = QXV_E_UD1 + (lIndex - 1);
  return QxvRunScriptMethod(self, ladder, pbstrText, BSTR{}, [&](HRESULT&) {
    const LONG id = QxvMemberOfLabel(self, bstrLabel, code, ladder.file, ladder.line);
    if (id == kQxvNoMember) {
      *pbstrText = QxvNewEmptyText(ladder.file, ladder.line);
    } else if (FAILED((pAttrs->*getText)(id, lIndex, pbstrText))) {
      throw CQMRException(code, ladder.line, 1, 1, ladder.file, u"", u"");
    }
  });
}

// NumDep and NumChild (Children), NumBase (Base, flag 0), NumDescendant
// (Descendants): the class's count worker, which resolves the label and
// reports its own failure. The children count's HRESULT is passed on (flags
// 0, 0); a failing base or descendant count raises QXV_E_NUMBASE or
// QXV_E_NUMDESCENDANT.
template <class Obj>
HRESULT QxvCountScript(Obj& self, const QxCatchLadder& ladder, QxvCount which, BSTR bstrMember,
                       LONG* plCount) noexcept {
  return QxvRunScriptMethod(self, ladder, plCount, LONG{0}, [&](HRESULT&) {
    const CWideString label(bstrMember);
    switch (which) {
      case QxvCount::Children:
        if (HRESULT hr = self.GetNumChildren(label, plCount); FAILED(hr))
          throw CQMRException(hr, ladder.line, 0, 0, ladder.file, u"", u"");
        break;
      case QxvCount::Base:
        if (FAILED(self.GetNumBase(label, plCount, 0)))
          throw CQMRException(QXV_E_NUMBASE, ladder.line, 1, 1, ladder.file, u"", u"");
        break;
      case QxvCount::Descendants:
        if (FAILED(self.GetNumDescendants(label, plCount, 0)))
          throw CQMRException(QXV_E_NUMDESCENDANT, ladder.line, 1, 1, ladder.file, u"", u"");
        break;
    }
  });
}

// IsChild (QXV_E_ISCHILD) and IsDescendant (QXV_E_ISDESCENDANT): the member
// by the label rule, the parent through GetMemberID (an empty parent label
// too); a label that fails and a member or parent of -1 raise the code, so a
// label not found never reaches the tree as a member. The tree is asked with
// the member first and the parent second.
enum class QxvRelation { Child, Descendant };

template <class Obj>
HRESULT QxvRelationTest(Obj& self, const QxCatchLadder& ladder, IQxvDSTreeInfo* pTree, QxvRelation which,
                        BSTR bstrParentMember, BSTR bstrMember, VARIANT_BOOL* pvarbResult) noexcept {
  const HRESULT code = which == QxvRelation::Child ? QXV_E_ISCHILD : QXV_E_ISDESCENDANT;
  return QxvRunScriptMethod(self, ladder, pvarbResult, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    const LONG member = QxvMemberOfLabel(self, bstrMember, code, ladder.file, ladder.line);
    const LONG parent = QxvMemberIDOrRaise(self, bstrParentMember, code, ladder.file, ladder.line);
    if (member == kQxvNoMember) throw CQMRException(code, ladder.line, 1, 1, ladder.file, u"", u"");
    const HRESULT hr = which == QxvRelation::Child ? pTree->IsChild(member, parent, pvarbResult)
                                                   : pTree->IsDescendant(member, parent, pvarbResult);
    if (FAILED(hr)) throw CQMRException(code, ladder.line, 1, 1, ladder.file, u"", u"");
  });
}

// IsBase of Accounts and Custom (QXV_E_ISBASE): the member by the label rule,
// refused when it is -1; a member with children is FALSE; a base member is
// TRUE for an empty parent label, else the tree's descendant test against the
// parent, which goes through GetMemberID and is refused when it fails or is -1.
template <class Obj>
HRESULT QxvBaseTest(Obj& self, const QxCatchLadder& ladder, IQxvDSTreeInfo* pTree, BSTR bstrParentMember,
                    BSTR bstrMember, VARIANT_BOOL* pvarbIsBase) noexcept {
  return QxvRunScriptMethod(self, ladder, pvarbIsBase, VARIANT_BOOL{VARIANT_FALSE}, [&](HRESULT&) {
    auto raise = [&] { throw CQMRException(QXV_E_ISBASE, ladder.line, 1, 1, ladder.file, u"", u""); };
    const LONG member = QxvMemberOfLabel(self, bstrMember, QXV_E_ISBASE, ladder.file, ladder.line);
    if (member == kQxvNoMember) raise();
    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    if (FAILED(pTree->HasChildren(member, &hasChildren))) raise();
    if (hasChildren == VARIANT_TRUE) return;  // FALSE, the preset
    *pvarbIsBase = VARIANT_TRUE;
    if (CWideString(bstrParentMember).IsEmpty()) return;
    const LONG parent = QxvMemberIDOrRaise(self, bstrParentMember, QXV_E_ISBASE, ladder.file, ladder.line);
    if (FAILED(pTree->IsDescendant(member, parent, pvarbIsBase))) raise();
  });
}

// SecurityClass (QXV_E_SECURITYCLASS; Entities' SecurityAsPartner passes its
// own code and call): the member by the label rule; the class ID from the
// dimension (-1 when none); no member or no class is an allocated empty text;
// otherwise the security component's label of the class. Every failure raises
// the code.
template <class Obj, class Itf>
HRESULT QxvSecurityClassText(Obj& self, const QxCatchLadder& ladder, Itf* pAttrs,
                             HRESULT (Itf::*getClass)(LONG, LONG*), BSTR bstrLabel, BSTR* pbstrClass,
                             HRESULT code = QXV_E_SECURITYCLASS) noexcept {
  return QxvRunScriptMethod(self, ladder, pbstrClass, BSTR{}, [&](HRESULT&) {
    auto raise = [&] { throw CQMRException(code, ladder.line, 1, 1, ladder.file, u"", u""); };
    const LONG id = QxvMemberOfLabel(self, bstrLabel, code, ladder.file, ladder.line);
    LONG securityClass = kQxvNoMember;
    if (id != kQxvNoMember && FAILED((pAttrs->*getClass)(id, &securityClass))) raise();
    if (id == kQxvNoMember || securityClass == kQxvNoMember) {
      *pbstrClass = QxvNewEmptyText(ladder.file, ladder.line);
      return;
    }
    if (FAILED(self.m_pSecurity->GetSecurityClassLabel(securityClass, pbstrClass))) raise();
  });
}

// SubmissionGroup: the member through GetMemberID (an empty label too: there
// is no label rule), whose failure raises QXV_E_IDFROMMEMBER; then the
// dimension's submission group, whose failure is passed on (flags 0, 0). The
// group is 0 before and after a failure.
template <class Obj, class Itf>
HRESULT QxvSubmissionGroup(Obj& self, const QxCatchLadder& ladder, Itf* pAttrs, HRESULT (Itf::*getGroup)(LONG, LONG*),
                           BSTR bstrMember, LONG* plGroup) noexcept {
  return QxvRunScriptMethod(self, ladder, plGroup, LONG{0}, [&](HRESULT&) {
    LONG id = kQxvNoMember;
    if (FAILED(self.GetMemberID(CWideString(bstrMember), &id)))
      throw CQMRException(QXV_E_IDFROMMEMBER, ladder.line, 1, 1, ladder.file, u"", u"");
    if (HRESULT hr = (pAttrs->*getGroup)(id, plGroup); FAILED(hr))
      throw CQMRException(hr, ladder.line, 0, 0, ladder.file, u"", u"");
  });
}

// ---- Initialize ------------------------------------------------------------

using QxvMetadataGetter = HRESULT (IQxvDSMetadata::*)(IUnknown** ppUnk);

// A dimension object from a metadata getter: a failing getter is raised with
// its HRESULT (flags 0, 0), a null object as 0x80042800 (flags 1, 1).
QxComPtr<IUnknown> QxvGetDimensionObject(IQxvDSMetadata* pMetadata, QxvMetadataGetter getter, const OLECHAR* file,
                                         LONG whereLine = __builtin_LINE());

// Raises a failed query with its HRESULT and the given flags, a query that
// succeeds with null as QXV_E_NOINTERFACE (flags 1, 1) with the interface's name.
void QxvCheckQuery(HRESULT hr, const void* itf, LONG flags, const OLECHAR* name, const OLECHAR* file,
                   LONG whereLine);

// Queries pUnk for I into out, which then holds a reference.
template <class I>
void QxvQueryRequired(IUnknown* pUnk, QxComPtr<I>& out, const OLECHAR* name, const OLECHAR* file, LONG flags = 1,
                      LONG whereLine = __builtin_LINE()) {
  HRESULT hr = pUnk->QueryInterface(QxUuidOf<I>::value, out.PutVoid());
  QxvCheckQuery(hr, out.Get(), flags, name, file, whereLine);
}

// A dimension's interface and its tree from the metadata's dimension object
// (a failing getter raised with flags 0, 0, no object as 0x80042800); the
// two queries as QxvQueryRequired, the tree first with treeFirst. The
// dimension object itself is released.
template <class I>
void QxvAcquireDimension(IQxvDSMetadata* pMetadata, QxvMetadataGetter getter, QxComPtr<I>& dimension,
                         const OLECHAR* name, QxComPtr<IQxvDSTreeInfo>& tree, const OLECHAR* file,
                         bool treeFirst = false, LONG whereLine = __builtin_LINE()) {
  QxComPtr<IUnknown> object = QxvGetDimensionObject(pMetadata, getter, file, whereLine);
  if (treeFirst) QxvQueryRequired(object.Get(), tree, u"IQxvDSTreeInfo", file, 1, whereLine);
  QxvQueryRequired(object.Get(), dimension, name, file, 1, whereLine);
  if (!treeFirst) QxvQueryRequired(object.Get(), tree, u"IQxvDSTreeInfo", file, 1, whereLine);
}

// Queries pUnk for I and gives the reference back at once: a pointer held
// without a reference (the rules object outlives its dimension objects).
template <class I>
I* QxvQueryWeak(IUnknown* pUnk, const OLECHAR* name, const OLECHAR* file, LONG flags,
                LONG whereLine = __builtin_LINE()) {
  QxComPtr<I> strong;
  HRESULT hr = pUnk->QueryInterface(QxUuidOf<I>::value, strong.PutVoid());
  QxvCheckQuery(hr, strong.Get(), flags, name, file, whereLine);
  return strong.Get();  // the reference goes with `strong`
}

// The end of every Initialize: runs the acquisition under the catch ladder
// (failures reported with the handler, which Uninitialize has just cleared,
// so to a new error-handler instance); on success marks the object
// initialised, on failure uninitialises it again. Returns the HRESULT.
template <class Obj, class Body>
HRESULT QxvRunInitialize(Obj& self, const QxCatchLadder& ladder, Body&& body) noexcept {
  HRESULT hr = QxRunMethod(self.m_pIUnkErrorHandler, ladder, std::forward<Body>(body));
  if (SUCCEEDED(hr))
    self.m_bInitialized = 1;
  else
    self.Uninitialize();
  return hr;
}

// The catch ladder of Uninitialize: a failure inside is reported as
// 0x80042800 and swallowed.
template <class Body>
void QxvRunUninitialize(IUnknown* pIUnkErrorHandler, const OLECHAR* file, Body&& body,
                        LONG whereLine = __builtin_LINE()) noexcept {
  try {
    body();
  } catch (...) {
    ReportError(QXV_E_UNEXPECTED, whereLine, 1, 1, u"", file, u"", u"", pIUnkErrorHandler);
  }
}
