// CQxvRulesOMDimension.cpp - the label lookups, counts and acquisition helpers
// that the twelve dimension objects share.
//
// Every report names the calling class's source file (given by the caller);
// the routines take no lock: their callers hold the rules object's lock or
// the dimension object's own.
#include "Dimensions/CQxvRulesOMDimension.h"

#include "QxStringUtils.h"

// The answer has two parts, so a caller must test both the HRESULT and the ID: a label the tree
// lacks is no failed call. plID is written at once and must not be null.
HRESULT QxvTreeItemID(IQxvDSTreeInfo* pTree, std::u16string_view label, LONG* plID) {
  *plID = kQxvNoMember;
  // The tree only reads the label: a label of usual length travels in a BSTR
  // on the stack, a longer one in the thread's scratch text; neither allocates per lookup.
  CQxLocalBSTR<120> local;
  // A label of exactly 120 characters still uses the stack; one of 121 leaves bstr null and goes
  // on to the scratch text.
  BSTR bstr = label.size() <= 120 ? local.Set(label.data(), static_cast<UINT>(label.size())) : nullptr;
  // The size limit keeps the cast to UINT from cutting the length short.
  if (!bstr && label.size() < 0x7FFFFFFF) bstr = QxThreadScratchBSTR(label.data(), static_cast<UINT>(label.size()));
  if (!bstr) return E_OUTOFMEMORY;
  return pTree->GetItemID(bstr, plID);
}

namespace {

// The special labels of a class for a label its tree does not have; a
// failed comparison is raised at the ladder's line.
bool SettleSpecialLabel(const QxCatchLadder& ladder, QxvLabelKind kind, std::u16string_view label, LONG* plID) {
  // For the other kinds even "NONE" or "ALL" counts as not found here, and the caller raises
  // badLabel.
  if (kind != QxvLabelKind::Standard && kind != QxvLabelKind::Entity) return false;
  if (label.empty() || QxEqualsNoCase(label, u"NONE")) {
    *plID = kQxvNoneMember;
  } else if (QxEqualsNoCase(label, u"ALL")) {
    *plID = kQxvAllMembers;
  } else if (QxEqualsNoCase(label, u"ANYONE")) {
    *plID = kQxvAnyMember;
  } else if (kind == QxvLabelKind::Entity &&
             QxvEqualsNoCaseLocale(CWideString(label), u"[None]", ladder.file, ladder.line)) {
    *plID = kQxvNoneMember;
  } else {
    // plID is untouched on this path and still holds the caller's -1.
    return false;
  }
  return true;
}

}  // namespace

BSTR QxvNewEmptyText(const OLECHAR* file, LONG whereLine) {
  BSTR text = SysAllocString(u"");
  // An empty BSTR is a real allocation, so null can only mean that memory ran out.
  if (!text) throw CQMRException(E_OUTOFMEMORY, whereLine, 1, 1, file, u"", u"");
  return text;
}

bool QxvEqualsNoCaseLocale(const CWideString& text, const OLECHAR* keyword, const OLECHAR* file, LONG whereLine) {
  const int order = text.CompareNoCaseLocale(keyword);
  // Tested before the order is read, so that a failed comparison is never taken for an answer
  // about the text.
  if (order == kQxCompareFailed) throw CQMRException(QxLocaleCompareFailure(), whereLine, 1, 1, file, u"", u"");
  return order == 0;
}

HRESULT QxvLookupMemberID(const QxCatchLadder& ladder, QxvLabelKind kind, HRESULT badLabel, BOOL bInitialized,
                          LONG lValidationMode, IQxvDSTreeInfo* pTree, IUnknown* pIUnkErrorHandler,
                          std::u16string_view label, LONG* plID) noexcept {
  if (!plID) return E_POINTER;
  *plID = kQxvNoMember;
  if (!bInitialized) return E_UNEXPECTED;

  // The tree call's own result is kept apart from hr, because a special label can succeed after
  // that call failed and the end of the function needs to know both.
  HRESULT lookupHr = S_OK;
  HRESULT hr = S_OK;
  try {
    if (label.empty() && kind == QxvLabelKind::ICP) {
      *plID = kQxvICPNone;
      return S_OK;
    }
    if (label.empty() && kind == QxvLabelKind::Value) {
      *plID = kQxvNoneMember;
      return S_OK;
    }
    LONG id = kQxvNoMember;
    lookupHr = QxvTreeItemID(pTree, label, &id);
    // A failed call and a missing label both fall through to the special labels. For Value, a tree
    // that holds "NONE" as ID 7 gives 0, while a tree without it ends in badLabel.
    if (SUCCEEDED(lookupHr) && id != kQxvNoMember) {
      *plID = (kind == QxvLabelKind::Value && QxEqualsNoCase(label, u"NONE")) ? kQxvNoneMember : id;
      return S_OK;
    }
    // Special labels count only where the dimension has no member of that label.
    if (!SettleSpecialLabel(ladder, kind, label, plID))
      throw CQMRException(badLabel, ladder.line, 1, 1, ladder.file, u"", CWideString(label).c_str());
  } catch (const CQMRException& e) {
    // Other kinds are reported whatever the validation mode. A Year or Period label that is merely
    // missing, with mode 0, is neither reported nor discarded: the caller gets the code alone.
    if (kind != QxvLabelKind::Year && kind != QxvLabelKind::Period) {
      e.Report(pIUnkErrorHandler);
    } else if (lValidationMode != 0) {
      // The POV parser tries the relative keywords next; leave nothing pending.
      DiscardErrorInfo();
    } else if (FAILED(lookupHr)) {
      e.Report(pIUnkErrorHandler);
    }
    hr = e.m_hr;
  } catch (...) {
    hr = QxEscapedAs(QXV_E_UNEXPECTED);
    ReportError(hr, ladder.line, 1, 1, u"", ladder.file, u"", u"", pIUnkErrorHandler);
  }
  // Overrides a special label: if the tree call fails for "NONE" of a Standard dimension, plID was
  // set to 0 and hr is S_OK, yet the caller gets -1 and the tree's code. Period skips this, so
  // badLabel in hr stands.
  if (FAILED(lookupHr) && kind != QxvLabelKind::Period) {
    *plID = kQxvNoMember;
    return lookupHr;
  }
  if (FAILED(hr)) *plID = kQxvNoMember;
  return hr;
}

HRESULT QxvLookupMemberLabel(const QxCatchLadder& ladder, BOOL bInitialized, IQxvDSTreeInfo* pTree,
                             IUnknown* pIUnkErrorHandler, LONG lID, BSTR* pbstrLabel) noexcept {
  if (!pbstrLabel) return E_POINTER;
  *pbstrLabel = nullptr;
  if (!bInitialized) return E_UNEXPECTED;
  HRESULT hr = QxRunMethod(pIUnkErrorHandler, ladder, [&](HRESULT&) {
    HRESULT treeHr = pTree->GetItemLabel(lID, pbstrLabel);
    if (FAILED(treeHr)) throw CQMRException(treeHr, ladder.line, 0, 0, ladder.file, u"", u"");
  });
  // The tree may have handed over a text before it failed; freeing it here prevents a leak, and a
  // null text does no harm.
  if (FAILED(hr)) QxvResetOut(pbstrLabel, static_cast<BSTR>(nullptr));
  return hr;
}

HRESULT QxvCountMembers(const QxCatchLadder& ladder, QxvCount which, const QxvCountTarget& target,
                        const CWideString& label, LONG* plCount, LONG lFlag) noexcept {
  if (!plCount) return E_POINTER;
  *plCount = 0;
  if (!target.bInitialized) return E_UNEXPECTED;
  HRESULT hr = QxRunMethod(target.pIUnkErrorHandler, ladder, [&](HRESULT&) {
    LONG id = kQxvNoMember;
    if (label.IsEmpty()) {
      // With no current member this is -1, so an empty label then counts the whole dimension, as
      // "ALL" does.
      id = target.lCurrentMemberID;
    } else if (label.CompareNoCase(u"ALL") != 0) {
      // A failed call and a missing label both become badLabel here; the tree's own code is
      // dropped.
      HRESULT lookupHr = QxvTreeItemID(target.pTree, label, &id);
      if (FAILED(lookupHr) || id == kQxvNoMember)
        throw CQMRException(target.badLabel, ladder.line, 1, 1, ladder.file, u"", label.c_str());
    }
    switch (which) {
      case QxvCount::Children:
        if (FAILED(target.pTree->GetNumChildren(id, plCount)))
          throw CQMRException(QXV_E_NUMCHILD, ladder.line, 1, 1, ladder.file, u"", u"");
        break;
      case QxvCount::Base:
        if (HRESULT treeHr = target.pTree->GetNumBase(id, lFlag, plCount); FAILED(treeHr))
          throw CQMRException(treeHr, ladder.line, 0, 0, ladder.file, u"", u"");
        break;
      case QxvCount::Descendants:
        if (HRESULT treeHr = target.pTree->GetNumDescendants(id, plCount); FAILED(treeHr))
          throw CQMRException(treeHr, ladder.line, 0, 0, ladder.file, u"", u"");
        break;
    }
  });
  // The tree writes straight into plCount, so a value left by a failing call must be cleared.
  if (FAILED(hr)) *plCount = 0;
  return hr;
}

// Raises its failures, so it must run under a catch ladder such as that of QxvRunInitialize. The
// caller owns the returned reference.
QxComPtr<IUnknown> QxvGetDimensionObject(IQxvDSMetadata* pMetadata, QxvMetadataGetter getter, const OLECHAR* file,
                                         LONG whereLine) {
  const LONG line = whereLine;
  QxComPtr<IUnknown> object;
  HRESULT hr = (pMetadata->*getter)(object.Put());
  if (FAILED(hr)) throw CQMRException(hr, line, 0, 0, file, u"", u"");
  // Without this test a getter that succeeds with nothing would lead the caller to query a null
  // pointer.
  if (!object) throw CQMRException(QXV_E_UNEXPECTED, line, 1, 1, file, u"", u"");
  return object;
}

void QxvCheckQuery(HRESULT hr, const void* itf, LONG flags, const OLECHAR* name, const OLECHAR* file,
                   LONG whereLine) {
  const LONG line = whereLine;
  // The HRESULT comes first, so a failed query keeps its own code even though its pointer is null
  // too.
  if (FAILED(hr)) throw CQMRException(hr, line, flags, flags, file, u"", u"");
  if (!itf) throw CQMRException(QXV_E_NOINTERFACE, line, 1, 1, file, u"", name);
}
