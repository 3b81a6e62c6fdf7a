// RegistryProfileTests.cpp - the settings reader (defaults, missing keys,
// read-only rights, value types) and the trace switches.
#include <atomic>
#include <thread>

#include "QxMemTestSupport.h"
#include "QxRegistryProfile.h"
#include "QxThreadTestSupport.h"

namespace {

// Checks how server settings and trace switches are read from the registry. SetUp leaves a bare
// Software key; a test then writes values with SetDword, SetText or SetValue and reads them
// through Read or QxTraceInit. Defaults are mostly chosen to differ from the stored value, so a
// reader that falls back unnoticed is caught. Teardown also demands that no key handle is open and
// nothing was reported. The trace state is global, so TraceTest ends it after each test.
const OLECHAR* const kServer = u"Software\\Tessarin Solutions\\Calvora\\Server";
const OLECHAR* const kDebug = u"Software\\Tessarin Solutions\\Calvora\\Debug";

// Creates the missing keys of the path on the way. It asks for KEY_ALL_ACCESS, so values must be
// written before a test denies writing.
void SetValue(const OLECHAR* path, const OLECHAR* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetDword(const OLECHAR* path, const OLECHAR* name, DWORD v) { SetValue(path, name, REG_DWORD, &v, 4); }

void SetText(const OLECHAR* path, const OLECHAR* name, const std::u16string& text) {
  // The size is in bytes and includes the closing zero: "t.log" gives (5 + 1) * 2 = 12.
  SetValue(path, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}

bool KeyExists(const OLECHAR* path) {
  HKEY key = nullptr;
  // Opens instead of creating, so that asking does not bring the key into being.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A registry with nothing but HKEY_LOCAL_MACHINE\Software, as on a fresh machine.
void FreshMachine() {
  QxTestRegistryReset();
  HKEY software = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &software, nullptr);
  RegCloseKey(software);
}

class RegistryProfileTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    FreshMachine();
  }
  void TearDown() override {
    // Lifts the denial a test may have left on Software, so that it cannot reach the next test.
    QxTestRegistryDenyWrite(HKEY_LOCAL_MACHINE, u"Software", false);
    EXPECT_EQ(QxTestRegistryOpenHandles(), 0u) << "every key is closed";
    EXPECT_TRUE(Reports().empty()) << "the readers report nothing";
    QxMemTest::TearDown();
  }
  static UINT Read(const OLECHAR* entry, UINT def) {
    // A new profile for each read, so nothing kept in the object can carry over. TRUE selects
    // HKEY_LOCAL_MACHINE; CurrentUserRoot passes FALSE.
    CQxRegistryProfile profile(kQxRegistryCompany, kQxRegistryApplication, TRUE);
    return profile.GetProfileInt(kQxRegistrySectionServer, entry, def);
  }
};

TEST_F(RegistryProfileTest, MissingKeysGiveDefaultsAndAreCreated) {
  // Two different defaults show that the caller's value comes back and not a fixed one.
  EXPECT_EQ(Read(kQxSettingEnableRulesCaching, 1), 1u);
  EXPECT_EQ(Read(kQxSettingParseCacheSize, 0), 0u);
  EXPECT_TRUE(KeyExists(kServer)) << "a reader with write rights creates the section";
}

TEST_F(RegistryProfileTest, WithoutSoftwareKeyNothingIsCreated) {
  // Removes even the Software key. The profile creates keys below it, but not Software itself.
  QxTestRegistryReset();
  EXPECT_EQ(Read(kQxSettingEnableRulesCaching, 1), 1u);
  EXPECT_FALSE(KeyExists(u"Software"));
}

TEST_F(RegistryProfileTest, ValueTypes) {
  struct Case {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    UINT expected;
  };
  // An expected 1 is the default and means the value was refused. 250000 is 0x3D090, stored low
  // byte first as 90 D0 03 00. Four bytes are not enough by themselves: the text "0" has four and
  // is refused, while REG_BINARY of four is accepted.
  const Case cases[] = {
      {"REG_DWORD 0", REG_DWORD, {0, 0, 0, 0}, 0},
      {"REG_DWORD 250000", REG_DWORD, {0x90, 0xD0, 0x03, 0x00}, 250000},
      {"REG_SZ \"0\" is not a number", REG_SZ, {'0', 0, 0, 0}, 1},
      {"REG_BINARY of four bytes is the number it holds", REG_BINARY, {0x90, 0xD0, 0x03, 0x00}, 250000},
      {"REG_BINARY of two bytes", REG_BINARY, {7, 0}, 1},
      {"REG_QWORD", REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"two-byte REG_DWORD", REG_DWORD, {0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetValue(kServer, kQxSettingEnableRulesCaching, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
    EXPECT_EQ(Read(kQxSettingEnableRulesCaching, 1), c.expected);
  }
}

TEST_F(RegistryProfileTest, ReadOnlyRightsStillReadTheSettings) {
  SetDword(kServer, kQxSettingEnableRulesCaching, 0);
  SetDword(kServer, kQxSettingParseCacheSize, 500);
  QxTestRegistryDenyWrite(HKEY_LOCAL_MACHINE, u"Software", true);
  EXPECT_EQ(Read(kQxSettingEnableRulesCaching, 1), 0u);
  EXPECT_EQ(Read(kQxSettingParseCacheSize, 0), 500u);
  CQxRegistryProfile profile(kQxRegistryCompany, kQxRegistryApplication, TRUE);
  // The caller owns the returned key; without the RegCloseKey below, the handle count in TearDown
  // would fail.
  HKEY key = profile.GetAppRegistryKey();
  ASSERT_NE(key, nullptr);
  DWORD v = 1;
  EXPECT_EQ(RegSetValueExW(key, u"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED)
      << "the fallback key is opened for reading only";
  RegCloseKey(key);
}

TEST_F(RegistryProfileTest, ReadOnlySectionOnly) {
  SetDword(kServer, kQxSettingParseCacheSize, 42);
  // The keys above the section stay writable, so only the last step of the path has to fall back
  // to reading.
  QxTestRegistryDenyWrite(HKEY_LOCAL_MACHINE, kServer, true);
  EXPECT_EQ(Read(kQxSettingParseCacheSize, 0), 42u);
  // TearDown lifts the denial on Software only, so this one must be undone here.
  QxTestRegistryDenyWrite(HKEY_LOCAL_MACHINE, kServer, false);
}

TEST_F(RegistryProfileTest, ReadOnlyRightsAndMissingKeys) {
  QxTestRegistryDenyWrite(HKEY_LOCAL_MACHINE, u"Software", true);
  EXPECT_EQ(Read(kQxSettingEnableRulesCaching, 1), 1u);
  EXPECT_FALSE(KeyExists(kServer));
}

TEST_F(RegistryProfileTest, CurrentUserRoot) {
  CQxRegistryProfile profile(u"Acme", u"Tool", FALSE);
  // FreshMachine makes Software under HKEY_LOCAL_MACHINE only, so the path fails at its first key
  // and the default returns.
  EXPECT_EQ(profile.GetProfileInt(u"S", u"v", 9), 9u) << "no Software key below HKEY_CURRENT_USER";
  HKEY software = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &software, nullptr);
  RegCloseKey(software);
  // With Software in place, the missing company, application and section keys are created, and the
  // key can be written to.
  HKEY key = profile.GetSectionKey(u"S");
  ASSERT_NE(key, nullptr);
  DWORD v = 3;
  RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  RegCloseKey(key);
  EXPECT_EQ(profile.GetProfileInt(u"S", u"v", 9), 3u);
}

class TraceTest : public RegistryProfileTest {
 protected:
  void TearDown() override {
    // Switches has already ended its last trace by now, so a second QxTraceTerm in a row must do
    // no harm.
    QxTraceTerm();
    EXPECT_EQ(QxTraceSwitch(), 0);
    EXPECT_FALSE(QxTraceMutexOpen());
    RegistryProfileTest::TearDown();
  }
};

TEST_F(TraceTest, Switches) {
  struct Case {
    const char* name;
    int all, group, component;  // -1: absent
    const char16_t* file;       // null: absent
    DWORD flags;
    BYTE expected;
  };
  // Any one of the three switches turns tracing on, provided the file name is not empty. The last
  // two cases pass 0x2000 instead of 0x2010, and a set group or component switch then has no
  // effect.
  const Case cases[] = {
      {"component switch", -1, 0, 1, u"C:\\trace.log", 0x2010, 1},
      {"TraceAll", 1, -1, -1, u"t.log", 0x2010, 1},
      {"group switch", 0, 1, -1, u"t.log", 0x2010, 1},
      {"all off", 0, 0, 0, u"t.log", 0x2010, 0},
      {"no file name", 1, -1, -1, nullptr, 0x2010, 0},
      {"empty file name", 1, -1, -1, u"", 0x2010, 0},
      {"group not asked", -1, 1, -1, u"t.log", 0x2000, 0},
      {"component without its group", -1, -1, 1, u"t.log", 0x2000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An absent value is simply not written, so values of the previous case have to be gone.
    FreshMachine();
    if (c.all >= 0) SetDword(kDebug, u"TraceAll", static_cast<DWORD>(c.all));
    if (c.group >= 0) SetDword(kDebug, u"TraceDataSource", static_cast<DWORD>(c.group));
    if (c.component >= 0) SetDword(kDebug, u"TraceDataSourceQxvDSRulesOM", static_cast<DWORD>(c.component));
    if (c.file) SetText(kDebug, u"TraceFilename", c.file);
    QxTraceInit(c.flags);
    EXPECT_EQ(QxTraceSwitch(), c.expected);
    // With tracing off the name stays empty, even in the "all off" case, where one is configured.
    EXPECT_EQ(U8(QxTraceFileName()), c.expected ? U8(c.file) : "");
    // The mutex is open whether or not tracing is on.
    EXPECT_TRUE(QxTraceMutexOpen());
    EXPECT_EQ(QxTestRegistryOpenHandles(), 0u);
    QxTraceTerm();
  }
}

// A switch is a REG_DWORD: as text, or as four binary bytes, it is off.
TEST_F(TraceTest, TraceAllAsTextOrBinaryIsOff) {
  SetText(kDebug, u"TraceAll", u"1");
  // A valid file name leaves the type of TraceAll as the only reason for tracing to stay off.
  SetText(kDebug, u"TraceFilename", u"t.log");
  QxTraceInit(0x2010);
  EXPECT_EQ(QxTraceSwitch(), 0);
  QxTraceTerm();
  const BYTE one[4] = {1, 0, 0, 0};
  // The same four-byte binary form that GetProfileInt accepts as a number; the trace switch is
  // stricter.
  SetValue(kDebug, u"TraceAll", REG_BINARY, one, 4);
  QxTraceInit(0x2010);
  EXPECT_EQ(QxTraceSwitch(), 0);
}

TEST_F(TraceTest, LongFileNameIsCutAt260) {
  SetDword(kDebug, u"TraceAll", 1);
  std::u16string name(261, u'n');
  // The 522 bytes are all letters, so the reader cannot count on finding a zero in the data.
  SetValue(kDebug, u"TraceFilename", REG_SZ, name.data(), 261 * 2);  // stored without its zero
  QxTraceInit(0x2010);
  EXPECT_EQ(QxTraceSwitch(), 1);
  EXPECT_EQ(QxTraceFileName().size(), 260u);
}

TEST_F(TraceTest, MissingKeysAndMutexFailure) {
  QxTraceInit(0x2010);
  EXPECT_EQ(QxTraceSwitch(), 0) << "no Debug key";
  EXPECT_TRUE(QxTraceMutexOpen());
  QxTraceTerm();
  SetDword(kDebug, u"TraceAll", 1);
  SetText(kDebug, u"TraceFilename", u"t.log");
  // The registry now asks for tracing, so the switch stays 0 only because the mutex could not be
  // made.
  QxTestInjectFault(QxFault::CreateMutex, 0, 1);
  QxTraceInit(0x2010);
  EXPECT_EQ(QxTraceSwitch(), 0);
  EXPECT_FALSE(QxTraceMutexOpen());
}

TEST_F(TraceTest, ReadsUnderTheMutex) {
  SetDword(kDebug, u"TraceAll", 1);
  SetText(kDebug, u"TraceFilename", u"t.log");
  // Opens the mutex by the name the trace code uses, and the wait below makes this thread its
  // owner.
  HANDLE other = CreateMutexW(nullptr, FALSE, u"QxvTraceMutex");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(WaitForSingleObject(other, 0), WAIT_OBJECT_0);
  std::atomic<bool> done{false};
  std::atomic<pid_t> tid{0};
  std::thread reader([&] {
    tid = QxTestKernelThreadId();
    QxTraceInit(0x2010);
    done = true;
  });
  EXPECT_TRUE(QxTestWaitUntilWaiting(tid, [&] { return done.load(); })) << "waits for the other holder";
  EXPECT_FALSE(done);
  // Only the owning thread can release a mutex, and it must do so before the join, or both threads
  // wait forever.
  ReleaseMutex(other);
  reader.join();
  EXPECT_EQ(QxTraceSwitch(), 1);
  CloseHandle(other);
}

}  // namespace
