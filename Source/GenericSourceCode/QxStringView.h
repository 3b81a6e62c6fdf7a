// QxStringView.h - CQxStringView, a pointer and a length over 16-bit text that
// the view does not own.
//
// The text's owner keeps it alive for as long as the view is used: the
// tokenizer's views point into the caller's expression, which outlives the
// call. A view is a value type; it never allocates and never throws.
#pragma once

#include "QxPlatform.h"

class CQxStringView {
 public:
  // The null view: no text, length 0.
  CQxStringView() noexcept = default;
  // A zero-terminated text, its length found by counting. A null pointer
  // gives the null view, or, with emptyForNull, a view of a static empty text.
  explicit CQxStringView(const OLECHAR* psz, bool emptyForNull = false) noexcept;
  // The n characters from p (which may contain zeros).
  static CQxStringView FromRange(const OLECHAR* p, UINT n) noexcept;

  const OLECHAR* Data() const noexcept { return m_p; }
  UINT GetLength() const noexcept { return m_n; }
  bool IsNull() const noexcept { return m_p == nullptr; }

  // The characters from first up to end, both clamped to the length; an
  // empty range gives the null view.
  CQxStringView Mid(UINT first, UINT end) const noexcept;

  // Yes when the view and the prefix are the same text (pointer and
  // length), or when the view's first characters, as many as the prefix has,
  // equal the prefix ignoring case in the system's default language; Failed
  // when the system comparison fails (QxLocaleCompareFailure() says why),
  // which answers neither.
  enum class Match { No, Yes, Failed };
  Match StartsWithNoCase(const CQxStringView& prefix) const noexcept;

 private:
  const OLECHAR* m_p = nullptr;
  UINT m_n = 0;
};
