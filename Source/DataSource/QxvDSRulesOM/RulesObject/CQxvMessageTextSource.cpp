// CQxvMessageTextSource.cpp - localized message texts from the system-information component.
#include "RulesObject/CQxvMessageTextSource.h"

#include "QMRException.h"

// Looks up message texts in a replaceable component and falls back to the caller's default.
// SetSource stores the component, FindString queries it, and GetString wraps FindString but drops
// its result, so its callers cannot tell a default from a found text.
CQxvMessageTextSource::~CQxvMessageTextSource() {
  QxCriticalSectionLock lock(m_cs);
  m_pSystemInfo.Reset();
}

void CQxvMessageTextSource::SetSource(IQxvDSSystemInfo* pSystemInfo) {
  QxCriticalSectionLock lock(m_cs);
  if (pSystemInfo) m_pSystemInfo = QxComPtr<IQxvDSSystemInfo>::Share(pSystemInfo);
}

CWideString& CQxvMessageTextSource::GetString(CWideString& strOut, LONG lLanguageID, LONG lMessageID,
                                              const OLECHAR* pszDefault) {
  FindString(strOut, lLanguageID, lMessageID, pszDefault);
  return strOut;
}

HRESULT CQxvMessageTextSource::FindString(CWideString& strOut, LONG lLanguageID, LONG lMessageID,
                                          const OLECHAR* pszDefault) noexcept {
  QxCriticalSectionLock lock(m_cs);
  HRESULT lacked = S_OK;
  try {
    // Built apart from strOut, which keeps its old content until the final move.
    CWideString text(pszDefault ? pszDefault : u"");
    if (m_pSystemInfo) {
      CQxScopedBSTR found;
      const QxResourceWatch watch;
      const HRESULT hr = m_pSystemInfo->GetResourceString(lLanguageID, lMessageID, 0, found.Put());
      // Only a lack of resources is returned to the caller; another failure, or success with a
      // null string, keeps the default and returns S_OK.
      if (watch.Lacked(hr))
        lacked = hr;
      else if (SUCCEEDED(hr) && found.Get())
        text = CWideString(found.Get(), SysStringLen(found.Get()));
    }
    strOut = std::move(text);
    return lacked;
  } catch (...) {
    // A text that cannot be made leaves the default.
    try {
      // This copy can throw too, and an exception leaving a noexcept function would terminate the
      // process.
      strOut = pszDefault ? pszDefault : u"";
    } catch (...) {
    }
    return E_OUTOFMEMORY;
  }
}
