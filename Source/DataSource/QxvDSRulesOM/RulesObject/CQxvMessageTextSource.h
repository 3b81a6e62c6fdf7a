// CQxvMessageTextSource.h - the holder of the system-information component,
// the source of localized message texts (the rule-file validator's).
//
// A member of the rules object (m_messageTexts). Initialize hands it the
// system-information interface, which it keeps with its own reference until
// the next Initialize or its destruction. Its own critical section guards the
// interface and is held while it calls the component.
#pragma once

#include "QxPlatform.h"
#include "QxvDSSystemInfo.h"
#include "WideString.h"

class CQxvMessageTextSource {
 public:
  CQxvMessageTextSource() = default;
  // Releases the source under the lock.
  virtual ~CQxvMessageTextSource();
  CQxvMessageTextSource(const CQxvMessageTextSource&) = delete;
  CQxvMessageTextSource& operator=(const CQxvMessageTextSource&) = delete;

  // Holds p (with a reference) in place of the source held so far; a null p
  // changes nothing.
  void SetSource(IQxvDSSystemInfo* pSystemInfo);
  // The text of a message ID in a language: the component's text when it has
  // one, else the default (empty when null). Never fails and reports nothing.
  CWideString& GetString(CWideString& strOut, LONG lLanguageID, LONG lMessageID, const OLECHAR* pszDefault);
  // The same, answering the failure when the text could not be had for want
  // of memory (strOut then holds the default, or stays as it was): for a
  // caller whose result would be wrong with the default.
  HRESULT FindString(CWideString& strOut, LONG lLanguageID, LONG lMessageID, const OLECHAR* pszDefault) noexcept;

 private:
  QxCriticalSection m_cs{QxLockRank::MessageTexts};
  QxComPtr<IQxvDSSystemInfo> m_pSystemInfo;
};
