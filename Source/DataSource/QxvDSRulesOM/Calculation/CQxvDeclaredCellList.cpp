// CQxvDeclaredCellList.cpp - appending a row to a declared-cell list,
// emptying it and copying it out to the host.
#include "Calculation/CQxvDeclaredCellList.h"

#include "QMRException.h"

QX_SOURCE_FILE("CQxvDSRulesOM.cpp");

LONG CQxvDeclaredCellList::NumRows() const noexcept { return IsEmpty() ? 0 : ColumnLength(m_probe); }

LONG CQxvDeclaredCellList::ColumnLength(int k) const noexcept {
  LONG n = 0;
  if (k < m_numIDs) {
    if (m_ids[k]->GetArray() && !m_ids[k]->GetUsed(&n)) n = 0;
  } else if (m_text && m_text->GetArray() && !m_text->GetCount(&n)) {
    n = 0;
  }
  return n;
}

void CQxvDeclaredCellList::Empty() noexcept {
  for (int k = 0; k < m_numIDs; ++k) m_ids[k]->Destroy();
  if (m_text) m_text->Destroy();
}

void CQxvDeclaredCellList::CreateColumns() {
  Empty();
  for (int k = 0; k < m_numIDs; ++k)
    if (!m_ids[k]->Create(VT_ARRAY | VT_I4, 0, 0, 1)) QX_RAISE(QXV_E_SAFEARRAY_CREATE, u"");
  if (m_text && !m_text->Create(0, 0)) QX_RAISE(QXV_E_SAFEARRAY_CREATE, u"");
}

void CQxvDeclaredCellList::AppendRow(const LONG* ids, const CWideString* text) {
  try {
    if (IsEmpty()) CreateColumns();
    for (int k = 0; k < m_numIDs; ++k) {
      LONG index = -1;
      if (!m_ids[k]->GrowByOne(&index) || !m_ids[k]->SetAtI4(index, ids[k], FALSE))
        QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    }
    if (m_text) {
      LONG index = -1;
      if (!text || !m_text->GrowByOne(&index) || !m_text->SetAt(index, *text)) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
    }
  } catch (...) {
    // The columns grown so far would be a row longer than the others.
    Empty();
    throw;
  }
}

void CQxvDeclaredCellList::CopyTo(VARIANT* const* out) {
  const int n = NumColumns();
  for (int k = 0; k < n; ++k) VariantClear(out[k]);
  if (IsEmpty()) return;
  try {
    for (int k = 0; k < n; ++k) {
      // The wrappers lend their own arrays: only the copy goes out.
      VARIANT lent;
      VariantInit(&lent);
      const BOOL read = k < m_numIDs ? m_ids[k]->ToVariant(&lent) : m_text->ToVariant(&lent);
      if (!read || lent.vt == VT_EMPTY) QX_RAISE(QXV_E_SAFEARRAY_ACCESS, u"");
      const HRESULT hr = VariantCopy(out[k], &lent);
      if (FAILED(hr)) QX_PASS_ON(hr);
    }
  } catch (...) {
    // The host never receives part of a list.
    for (int k = 0; k < n; ++k) QxVariantReset(out[k]);
    throw;
  }
}
