// QxRegistryProfile.h - the component's settings and trace switches, read from the registry.
//
// CQxRegistryProfile reads one 32-bit setting from a section under
// Software\<company>\<application>; the component's profile is
// HKEY_LOCAL_MACHINE\Software\Tessarin Solutions\Calvora, section "Server"
// (EnableRulesCaching at every Initialize, ParseCacheSize at start-up). Its
// keys are opened for reading and writing and created when missing; a process
// that may not write there still reads the settings, through keys opened for
// reading only. Every failure gives the caller's default; nothing is reported.
// A profile touches no shared state: each thread may use its own.
//
// QxTraceInit reads the trace switches under the subkey "Debug" once, at
// module start-up, serialised with every other reader by the named mutex
// "QxvTraceMutex"; QxTraceTerm undoes it at shut-down.
#pragma once

#include <string>

#include "QxPlatform.h"

inline constexpr const OLECHAR* kQxRegistryCompany = u"Tessarin Solutions";
inline constexpr const OLECHAR* kQxRegistryApplication = u"Calvora";
inline constexpr const OLECHAR* kQxRegistrySectionServer = u"Server";
inline constexpr const OLECHAR* kQxSettingEnableRulesCaching = u"EnableRulesCaching";
inline constexpr const OLECHAR* kQxSettingParseCacheSize = u"ParseCacheSize";

// Owns one open registry key and closes it on every path out.
class CQxRegKey {
 public:
  explicit CQxRegKey(HKEY key = nullptr) noexcept : m_hKey(key) {}
  ~CQxRegKey() noexcept { Close(); }
  CQxRegKey(const CQxRegKey&) = delete;
  CQxRegKey& operator=(const CQxRegKey&) = delete;

  HKEY Get() const noexcept { return m_hKey; }
  // For an out-parameter: closes the key held first.
  PHKEY Put() noexcept {
    Close();
    return &m_hKey;
  }
  // Hands the key to the caller, who closes it.
  HKEY Detach() noexcept {
    HKEY k = m_hKey;
    m_hKey = nullptr;
    return k;
  }
  void Close() noexcept {
    if (m_hKey) RegCloseKey(m_hKey);
    m_hKey = nullptr;
  }

 private:
  HKEY m_hKey;
};

class CQxRegistryProfile {
 public:
  // Keeps copies of both names. machineWide: HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER.
  CQxRegistryProfile(const OLECHAR* company, const OLECHAR* application, BOOL machineWide);
  virtual ~CQxRegistryProfile() = default;
  CQxRegistryProfile(const CQxRegistryProfile&) = delete;
  CQxRegistryProfile& operator=(const CQxRegistryProfile&) = delete;

  // The four-byte REG_DWORD or REG_BINARY value entry of the section, as a
  // little-endian number, or def when the key or value is missing,
  // unreadable, of another size or of another type (a text among them).
  UINT GetProfileInt(const OLECHAR* section, const OLECHAR* entry, UINT def) const noexcept;
  // The application key's subkey section, opened or created; null on failure. The caller closes it.
  HKEY GetSectionKey(const OLECHAR* section) const noexcept;
  // Software\company\application below the root, opened or created; null on failure. The caller closes it.
  HKEY GetAppRegistryKey() const noexcept;

 private:
  // The application key opened with access (creating what is missing when
  // create is set), else null.
  HKEY OpenAppKey(REGSAM access, bool create) const noexcept;
  // GetAppRegistryKey; *used receives the access the key was opened with.
  HKEY AppKey(REGSAM* used) const noexcept;
  HKEY Root() const noexcept { return m_bMachineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
  REGSAM Access() const noexcept { return m_bWritable ? (KEY_READ | KEY_WRITE) : KEY_READ; }

  std::u16string m_company;
  std::u16string m_application;
  BOOL m_bMachineWide;
  BOOL m_bWritable = TRUE;
};

// Bits of QxTraceInit's flag word that the component passes (0x2010).
inline constexpr DWORD QX_TRACE_GROUP_DATASOURCE = 0x0010;
inline constexpr DWORD QX_TRACE_COMPONENT_RULESOM = 0x2000;

// Reads the trace switches for the caller the flags name: "TraceAll", then
// for the data-source group "TraceDataSource", then for this component
// "TraceDataSourceQxvDSRulesOM"; the first on (a non-zero four-byte
// REG_DWORD) turns tracing on when "TraceFilename" names a file. Never fails:
// every failure leaves tracing off.
void QxTraceInit(DWORD flags) noexcept;
// Turns tracing off and closes the trace mutex.
void QxTraceTerm() noexcept;

// The trace state, for tests.
BYTE QxTraceSwitch() noexcept;
std::u16string QxTraceFileName();
bool QxTraceMutexOpen() noexcept;
