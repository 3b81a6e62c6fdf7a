// QxStringView.cpp - the non-owning text view.
#include "QxStringView.h"

CQxStringView::CQxStringView(const OLECHAR* psz, bool emptyForNull) noexcept {
  static constexpr OLECHAR kEmpty[1] = {0};
  if (!psz) {
    if (emptyForNull) m_p = kEmpty;
    return;
  }
  m_p = psz;
  while (psz[m_n]) ++m_n;
}

CQxStringView CQxStringView::FromRange(const OLECHAR* p, UINT n) noexcept {
  CQxStringView v;
  v.m_p = p;
  v.m_n = p ? n : 0;
  return v;
}

CQxStringView CQxStringView::Mid(UINT first, UINT end) const noexcept {
  if (first > m_n) first = m_n;
  if (end > m_n) end = m_n;
  if (end <= first) return CQxStringView();
  return FromRange(m_p + first, end - first);
}

CQxStringView::Match CQxStringView::StartsWithNoCase(const CQxStringView& prefix) const noexcept {
  if (m_p == prefix.m_p && m_n == prefix.m_n) return Match::Yes;
  if (!m_p || !prefix.m_p) return Match::No;
  // The platform's comparison has no string-sort flag; it never ignores
  // hyphens or apostrophes, which is what that flag asks for.
  const UINT n = m_n < prefix.m_n ? m_n : prefix.m_n;
  switch (CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, m_p, static_cast<int>(n), prefix.m_p,
                         static_cast<int>(prefix.m_n))) {
    case 0:
      return Match::Failed;
    case CSTR_EQUAL:
      return Match::Yes;
    default:
      return Match::No;
  }
}
