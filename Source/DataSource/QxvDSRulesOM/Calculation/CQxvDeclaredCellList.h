// CQxvDeclaredCellList.h - the declared-cell list: the cells a routine names
// to the host (calculated, input, dynamic, transaction and validation
// transaction cells), kept as parallel columns.
//
// A list is a view over arrays that the rules object owns: up to twelve
// VT_I4 columns (CQxSafeArray, lower bound 0) and, for the dynamic cells, one
// text column (CQxBSTRArray) after them. Row i is element i of every column;
// each successful declaration appends one row at the end, in call order,
// never merged or de-duplicated. An empty list holds no array in any
// column; a non-empty one holds exactly "rows" elements in every column.
// AppendRow keeps that on every path: a failure part-way empties the whole
// list. The view holds no lock; the rules object's m_csObject guards the
// columns, and the view must not outlive them.
#pragma once

#include <cstddef>

#include "SafeArrays.h"
#include "WideString.h"

class CQxvDeclaredCellList {
 public:
  static constexpr int kMaxIDColumns = 12;

  // The ID columns of a list without text.
  template <size_t N>
  explicit CQxvDeclaredCellList(CQxSafeArray (&columns)[N]) noexcept : m_numIDs(static_cast<int>(N)) {
    static_assert(N >= 1 && N <= kMaxIDColumns);
    for (size_t i = 0; i < N; ++i) m_ids[i] = &columns[i];
  }
  // The dynamic-cell list: two ID columns, then the text column. Its state
  // is read from the probe column (the account column, the second).
  CQxvDeclaredCellList(CQxSafeArray& first, CQxSafeArray& second, CQxBSTRArray& text) noexcept
      : m_numIDs(2), m_probe(1), m_text(&text) {
    m_ids[0] = &first;
    m_ids[1] = &second;
  }

  // The number of columns, the text column included.
  int NumColumns() const noexcept { return m_numIDs + (m_text ? 1 : 0); }
  bool HasTextColumn() const noexcept { return m_text != nullptr; }
  // No array in the probe column (the first ID column, unless said otherwise).
  bool IsEmpty() const noexcept { return m_ids[m_probe]->GetArray() == nullptr; }
  // The number of rows: the probe column's used count, 0 when empty.
  LONG NumRows() const noexcept;
  // The number of elements of column k (0 without an array), for checks
  // that every column has as many as the others.
  LONG ColumnLength(int k) const noexcept;
  bool ColumnHasArray(int k) const noexcept {
    return (k < m_numIDs ? m_ids[k]->GetArray() : m_text ? m_text->GetArray() : nullptr) != nullptr;
  }

  // Appends one row: ids[k] to ID column k, then the text (only with a text
  // column; it may not be null there). An empty list first gets empty
  // arrays in every column. Raises a CQMRException (flags 1, 1): 0x80040210
  // when an array cannot be made, 0x80040211 when a column cannot be read,
  // grown or written; the list is then empty, the earlier rows included.
  void AppendRow(const LONG* ids, const CWideString* text);
  // Destroys the arrays of every column; never fails.
  void Empty() noexcept;

  // The host's read-back: clears out[k] for every column (VariantClear, so
  // each must hold a valid VARIANT), then gives it a new copy of column k
  // (VT_ARRAY|VT_I4, the text column VT_ARRAY|VT_BSTR, lower bound 0) or,
  // for an empty list, leaves it VT_EMPTY. None of the NumColumns() pointers
  // may be null. Raises a CQMRException: 0x80040211 (flags 1, 1) when a
  // column cannot be read, the copy's HRESULT (flags 0, 0) when a copy
  // fails; every out[k] is VT_EMPTY then. The list is not changed.
  void CopyTo(VARIANT* const* out);

 private:
  // Creates the empty arrays of an empty list; raises 0x80040210.
  void CreateColumns();

  CQxSafeArray* m_ids[kMaxIDColumns] = {};
  int m_numIDs;
  int m_probe = 0;
  CQxBSTRArray* m_text = nullptr;
};
