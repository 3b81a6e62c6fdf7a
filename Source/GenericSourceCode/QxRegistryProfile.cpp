// QxRegistryProfile.cpp - the settings reader and the trace switches.
#include "QxRegistryProfile.h"

#include <cstring>

namespace {

// Creating also opens a key that already exists, so create only matters when the key is missing.
// Any error becomes null, and the caller owns the key returned.
HKEY OpenOrCreate(HKEY parent, const OLECHAR* name, REGSAM access, bool create) {
  HKEY key = nullptr;
  LONG rc = create ? RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr)
                   : RegOpenKeyExW(parent, name, 0, access, &key);
  return rc == ERROR_SUCCESS ? key : nullptr;
}

// A value entry of four bytes that is a REG_DWORD, or with binaryToo also a
// REG_BINARY (an administrator's tool may store a number so). The four bytes
// of a short text are never a number: they would read as a wrong setting.
bool ReadDword(HKEY key, const OLECHAR* name, UINT* value, bool binaryToo) {
  DWORD type = REG_NONE;
  BYTE data[4] = {};
  DWORD size = sizeof data;
  // A value longer than four bytes already fails here, since the buffer cannot hold it.
  if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS) return false;
  // A shorter value is read successfully but leaves size below 4, for example 2 for a two-byte
  // REG_BINARY, and is refused. Until this test passes, *value stays untouched. The bytes 10 27 00
  // 00 (hex) then give 0x2710, which is 10000.
  if (!(type == REG_DWORD || (binaryToo && type == REG_BINARY)) || size != sizeof data) return false;
  *value = static_cast<UINT>(data[0]) | static_cast<UINT>(data[1]) << 8 | static_cast<UINT>(data[2]) << 16 |
           static_cast<UINT>(data[3]) << 24;
  return true;
}

// ---- trace state: written only by QxTraceInit and QxTraceTerm ----
constexpr DWORD kTraceNameChars = 260;
BYTE g_traceSwitch = 0;
OLECHAR g_traceFileName[kTraceNameChars + 1] = {};
HANDLE g_traceMutex = nullptr;

// A switch is on when it is a non-zero four-byte REG_DWORD.
bool SwitchOn(HKEY key, const OLECHAR* name) {
  UINT value = 0;
  return ReadDword(key, name, &value, false) && value != 0;
}

// Relies on QxTraceInit having cleared the switch and the name: each early return simply leaves
// tracing off.
void ReadTraceSettings(DWORD flags) {
  // Declared in the order of opening, so they close in reverse.
  CQxRegKey software, company, application, debug;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, software.Put()) != ERROR_SUCCESS) return;
  if (RegOpenKeyExW(software.Get(), kQxRegistryCompany, 0, KEY_READ, company.Put()) != ERROR_SUCCESS) return;
  if (RegOpenKeyExW(company.Get(), kQxRegistryApplication, 0, KEY_READ, application.Put()) != ERROR_SUCCESS) return;
  if (RegOpenKeyExW(application.Get(), u"Debug", 0, KEY_READ, debug.Put()) != ERROR_SUCCESS) return;

  bool on = SwitchOn(debug.Get(), u"TraceAll");
  // The component's own switch is read only inside the group test, so flags of 0x2000 without
  // 0x0010 consult TraceAll alone.
  if (!on && (flags & QX_TRACE_GROUP_DATASOURCE)) {
    on = SwitchOn(debug.Get(), u"TraceDataSource");
    if (!on && (flags & QX_TRACE_COMPONENT_RULESOM)) on = SwitchOn(debug.Get(), u"TraceDataSourceQxvDSRulesOM");
  }
  if (!on) return;

  g_traceSwitch = 1;
  OLECHAR name[kTraceNameChars + 1] = {};
  DWORD type = REG_NONE;
  // In bytes, not characters: 261 cells of two bytes make 522. A longer value makes the query
  // fail, which turns tracing off again below.
  DWORD size = sizeof name;
  LONG rc = RegQueryValueExW(debug.Get(), u"TraceFilename", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  // The registry may return a string without its terminator, so the last cell is forced to zero.
  name[kTraceNameChars] = 0;
  if (rc != ERROR_SUCCESS || name[0] == 0) {
    // Takes back the switch set above, as tracing needs a file name.
    g_traceSwitch = 0;
    return;
  }
  std::memcpy(g_traceFileName, name, sizeof name);
}

}  // namespace

// A null name becomes an empty string, because a std::u16string must not be built from a null
// pointer.
CQxRegistryProfile::CQxRegistryProfile(const OLECHAR* company, const OLECHAR* application, BOOL machineWide)
    : m_company(company ? company : u""), m_application(application ? application : u""), m_bMachineWide(machineWide) {}

// Software itself is only opened, even with create set; just the company and application keys may
// be made. The parent keys close on return, and the last key goes to the caller.
HKEY CQxRegistryProfile::OpenAppKey(REGSAM access, bool create) const noexcept {
  CQxRegKey software(OpenOrCreate(Root(), u"Software", access, false));
  if (!software.Get()) return nullptr;
  CQxRegKey company(OpenOrCreate(software.Get(), m_company.c_str(), access, create));
  if (!company.Get()) return nullptr;
  return OpenOrCreate(company.Get(), m_application.c_str(), access, create);
}

HKEY CQxRegistryProfile::AppKey(REGSAM* used) const noexcept {
  *used = Access();
  HKEY key = OpenAppKey(*used, true);
  if (!key && *used != KEY_READ) {
    // Without write rights the settings are still there to be read.
    *used = KEY_READ;
    // Nothing is created on this second try, since creating keys needs the write rights that were
    // just missing.
    key = OpenAppKey(KEY_READ, false);
  }
  return key;
}

HKEY CQxRegistryProfile::GetAppRegistryKey() const noexcept {
  REGSAM used;
  return AppKey(&used);
}

HKEY CQxRegistryProfile::GetSectionKey(const OLECHAR* section) const noexcept {
  REGSAM used;
  CQxRegKey app(AppKey(&used));
  if (!app.Get()) return nullptr;
  // Uses the access the application key was opened with, so a read-only process does not ask for
  // write rights here again.
  HKEY key = OpenOrCreate(app.Get(), section, used, true);
  // The section may deny writing even where the application key allowed it, so reading alone is
  // tried before giving up.
  if (!key && used != KEY_READ) key = OpenOrCreate(app.Get(), section, KEY_READ, false);
  return key;
}

// Reading can create the missing keys as a side effect, through GetSectionKey. A stored 0 is
// returned as 0; def stands in only when no value could be read.
UINT CQxRegistryProfile::GetProfileInt(const OLECHAR* section, const OLECHAR* entry, UINT def) const noexcept {
  CQxRegKey key(GetSectionKey(section));
  UINT value = 0;
  return key.Get() && ReadDword(key.Get(), entry, &value, true) ? value : def;
}

void QxTraceInit(DWORD flags) noexcept {
  g_traceSwitch = 0;
  g_traceFileName[0] = 0;
  g_traceMutex = nullptr;
  // Ownership is not requested here, because that request is ignored when the named mutex already
  // exists; the wait below takes it.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"QxvTraceMutex");
  if (!mutex) return;
  g_traceMutex = mutex;
  DWORD wait = WaitForSingleObject(mutex, INFINITE);
  try {
    ReadTraceSettings(flags);
  } catch (...) {
    g_traceSwitch = 0;
  }
  // Keeps the pair consistent: with the switch off, the file name is empty.
  if (!g_traceSwitch) g_traceFileName[0] = 0;
  // An abandoned mutex also belongs to this thread after the wait and must be released, whereas a
  // failed wait gives no ownership. The handle stays open until QxTraceTerm.
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(mutex);
}

// Can run without a successful QxTraceInit, or twice: a null mutex is skipped.
void QxTraceTerm() noexcept {
  g_traceSwitch = 0;
  g_traceFileName[0] = 0;
  if (g_traceMutex) CloseHandle(g_traceMutex);
  g_traceMutex = nullptr;
}

BYTE QxTraceSwitch() noexcept { return g_traceSwitch; }

// Returns a copy, whose allocation may throw, so unlike its neighbours it is not noexcept.
std::u16string QxTraceFileName() { return g_traceFileName; }

bool QxTraceMutexOpen() noexcept { return g_traceMutex != nullptr; }
