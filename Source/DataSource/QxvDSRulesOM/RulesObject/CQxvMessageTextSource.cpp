// CQxvMessageTextSource.cpp - localized message texts from the system-information component.
#include "RulesObject/CQxvMessageTextSource.h"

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
  QxCriticalSectionLock lock(m_cs);
  try {
    CWideString text(pszDefault ? pszDefault : u"");
    if (m_pSystemInfo) {
      BSTR found = nullptr;
      const HRESULT hr = m_pSystemInfo->GetResourceString(lLanguageID, lMessageID, 0, &found);
      if (SUCCEEDED(hr) && found) text = CWideString(found, SysStringLen(found));
      SysFreeString(found);
    }
    strOut = std::move(text);
  } catch (...) {
    // A text that cannot be made leaves the default.
    try {
      strOut = pszDefault ? pszDefault : u"";
    } catch (...) {
    }
  }
  return strOut;
}
