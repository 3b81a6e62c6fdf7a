// The module: class objects, registration, unloading, start-up and shut-down,
// and the embedded-function table.
#include <string>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Caches/CQxvDSRulesOMParseCache.h"
#include "QxMemTestSupport.h"
#include "QxEmbeddedFunctions.h"
#include "QxRegistryProfile.h"
#include "Module/QxvDSRulesOM.h"
#include "Module/QxvDSRulesOMRegistry.h"
#include "QxStringUtils.h"
#include "WideString.h"

namespace {

// The braced text of a GUID takes 38 characters and a terminator, so 40 is enough. The braces stay
// in the result, which is why callers can append it straight to a key path such as "CLSID\\".
std::u16string GuidText(const GUID& g) {
  OLECHAR buf[40];
  StringFromGUID2(g, buf, 40);
  return buf;
}

// The default value (or a named value) of a key below the classes root; "<missing>" when absent.
std::string ReadClassesValue(const std::u16string& path, const char16_t* name = nullptr) {
  HKEY h = nullptr;
  // An absent key and an absent value both read as "<missing>", while a value that exists but is
  // empty reads as "". Tests rely on that difference.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<missing>";
  OLECHAR buf[1024] = {};
  // The registry counts in bytes, so this is 2048 for the 1024 characters of buf. A longer value
  // makes the query fail and reads as "<missing>".
  DWORD size = sizeof buf, type = 0;
  LONG rc = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  // Closed before either result is returned, because the tests later expect the count of open
  // registry handles to be 0.
  RegCloseKey(h);
  return rc == ERROR_SUCCESS ? U8(buf) : "<missing>";
}

class ModuleTest : public QxMemTest {};

// Walks the object map and takes each class through its whole life: factory, object, refused
// aggregation, server lock. Afterwards the module must be free to unload, and the classes that
// only have an internal script must be refused.
TEST_F(ModuleTest, ClassObjectsOfTheThreeCreatableClassesOnly) {
  for (const QxvObjectMapEntry& e : g_QxvObjectMap) {
    SCOPED_TRACE(U8(GuidText(*e.clsid)));
    QxComPtr<IClassFactory> factory;
    ASSERT_HR(S_OK, DllGetClassObject(*e.clsid, IID_IClassFactory, factory.PutVoid()));
    QxComPtr<IUnknown> obj;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, obj.PutVoid()));
    EXPECT_HR(S_FALSE, DllCanUnloadNow()) << "a live object holds the module";
    // Released here so that this object cannot be what makes DllCanUnloadNow answer S_FALSE after
    // LockServer below.
    obj.Reset();
    CountingDispatch outer;
    // A non-null start value, never dereferenced: only a call that clears the out pointer on
    // failure can pass the nullptr check.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_HR(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_IUnknown, &p));
    EXPECT_EQ(p, nullptr);
    EXPECT_HR(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    EXPECT_HR(S_OK, factory->LockServer(TRUE));
    EXPECT_HR(S_FALSE, DllCanUnloadNow()) << "a locked server holds the module";
    // Each lock needs its unlock, or the check after the loop would still find the module held.
    EXPECT_HR(S_OK, factory->LockServer(FALSE));
  }
  // The factories went out of scope with each pass, so nothing taken in the loop may still be
  // counted.
  EXPECT_HR(S_OK, DllCanUnloadNow());

  for (const QxvRegistryScript& internal : g_QxvInternalScripts) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(*internal.clsid, IID_IClassFactory, &p))
        << U8(internal.className);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_HR(E_POINTER, DllGetClassObject(CLSID_QxvDSRulesOM, IID_IClassFactory, nullptr));
}

// The type information an object hands out describes code and data of the
// module: the module stays loaded while a caller holds it, after the object
// itself was released.
TEST_F(ModuleTest, TypeInformationHoldsTheModuleWhileItLives) {
  // The starting point must be an unheld module, otherwise the S_FALSE below could come from
  // something left over and would prove nothing.
  ASSERT_HR(S_OK, DllCanUnloadNow());
  for (const QxvObjectMapEntry& e : g_QxvObjectMap) {
    SCOPED_TRACE(U8(GuidText(*e.clsid)));
    QxComPtr<IClassFactory> factory;
    ASSERT_HR(S_OK, DllGetClassObject(*e.clsid, IID_IClassFactory, factory.PutVoid()));
    QxComPtr<IDispatch> obj;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IDispatch, obj.PutVoid()));
    // Factory and object are let go one after the other, until the type information is the only
    // reference this test still has on the module.
    factory.Reset();
    ITypeInfo* info = nullptr;
    ASSERT_HR(S_OK, obj->GetTypeInfo(0, 0, &info));
    obj.Reset();
    EXPECT_HR(S_FALSE, DllCanUnloadNow()) << "the type information holds the object that handed it out";
    TYPEATTR* attr = nullptr;
    EXPECT_HR(S_OK, info->GetTypeAttr(&attr));
    // The attributes belong to the type information that returned them, so they go back before its
    // last Release.
    info->ReleaseTypeAttr(attr);
    // A count of 0 shows that this was the final reference; the next check then expects the module
    // to be released along with it.
    EXPECT_EQ(info->Release(), 0u);
    EXPECT_HR(S_OK, DllCanUnloadNow());
  }
}

TEST_F(ModuleTest, RegisterAndUnregisterRoundTrip) {
  ASSERT_HR(S_OK, DllRegisterServer());
  const std::u16string path = QxvModulePath();
  ASSERT_FALSE(path.empty());
  struct Row {
    const CLSID* clsid;
    const char* progId;
    const char* viProgId;
    const char* description;
  } rows[] = {
      {&CLSID_QxvDSRulesOM, "Tessarin.QxvDSRulesOM.1", "Tessarin.QxvDSRulesOM", "QxvDSRulesOM Class"},
      {&CLSID_QxvRulesDataUnit, "QxvDSRulesOM.QxvRulesDataUnit.1", "QxvDSRulesOM.QxvRulesDataUnit",
       "QxvRulesDataUnit Class"},
      {&CLSID_QxvStatutoryDescendantInfo, "Tessarin.QxvStatutoryDescendantInfo.1",
       "Tessarin.QxvStatutoryDescendantInfo", "QxvStatutoryDescendantInfo Class"},
  };
  // Follows the links in both directions: the class key names both ProgIDs, the versioned ProgID
  // leads back to the CLSID, and the version-independent one leads through CurVer to the versioned
  // one.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.progId);
    const std::u16string key = u"CLSID\\" + GuidText(*r.clsid);
    const std::u16string prog = QxFromUtf8(r.progId), vi = QxFromUtf8(r.viProgId);
    EXPECT_EQ(ReadClassesValue(key), r.description);
    EXPECT_EQ(ReadClassesValue(key + u"\\ProgID"), r.progId);
    EXPECT_EQ(ReadClassesValue(key + u"\\VersionIndependentProgID"), r.viProgId);
    // The empty string means that the key is there with an empty default value; without it the
    // helper would return "<missing>".
    EXPECT_EQ(ReadClassesValue(key + u"\\Programmable"), "");
    EXPECT_EQ(ReadClassesValue(key + u"\\InprocServer32"), U8(path));
    EXPECT_EQ(ReadClassesValue(key + u"\\InprocServer32", u"ThreadingModel"), "Free");
    EXPECT_EQ(ReadClassesValue(key + u"\\TypeLib"), "{3F6F7B89-1DDD-11D3-A90B-0060B0FCC166}");
    EXPECT_EQ(ReadClassesValue(prog + u"\\CLSID"), U8(GuidText(*r.clsid)));
    EXPECT_EQ(ReadClassesValue(vi + u"\\CurVer"), r.progId);
  }
  for (const QxvRegistryScript& internal : g_QxvInternalScripts)
    EXPECT_EQ(ReadClassesValue(u"CLSID\\" + GuidText(*internal.clsid)), "<missing>") << U8(internal.className);
  EXPECT_EQ(ReadClassesValue(u"TypeLib\\{3F6F7B89-1DDD-11D3-A90B-0060B0FCC166}\\1.0"),
            "QxvDSRulesOM 1.0 Type Library");
  // An Interface key for every interface of the type library.
  struct Itf {
    const IID* iid;
    const char* name;
  } const interfaces[] = {
      {&IID_IQxvDSRulesOMInit, "IQxvDSRulesOMInit"},
      {&IID_IQxvDSRulesOM, "IQxvDSRulesOM"},
      {&IID_IQxvDSRulesOMValidate, "IQxvDSRulesOMValidate"},
      {&IID_IQxvDSRulesOMEvents, "IQxvDSRulesOMEvents"},
      {&IID_IQxvRulesOMDataCache, "IQxvRulesOMDataCache"},
      {&IID_IQxvRulesDataUnit, "IQxvRulesDataUnit"},
      {&IID_IQxvStatutoryDescendantInfo, "IQxvStatutoryDescendantInfo"},
      {&IID_IQxvRulesOMScenarios, "IQxvRulesOMScenarios"},
      {&IID_IQxvRulesOMYears, "IQxvRulesOMYears"},
      {&IID_IQxvRulesOMPeriods, "IQxvRulesOMPeriods"},
      {&IID_IQxvRulesOMViews, "IQxvRulesOMViews"},
      {&IID_IQxvRulesOMEntities, "IQxvRulesOMEntities"},
      {&IID_IQxvRulesOMValues, "IQxvRulesOMValues"},
      {&IID_IQxvRulesOMAccounts, "IQxvRulesOMAccounts"},
      {&IID_IQxvRulesOMICPs, "IQxvRulesOMICPs"},
      {&IID_IQxvRulesOMCustom, "IQxvRulesOMCustom"},
      {&IID_IQxvRulesOMApplication, "IQxvRulesOMApplication"},
      {&IID_IQxvRulesOMNodes, "IQxvRulesOMNodes"},
      {&IID_IQxvRulesOMCurrencies, "IQxvRulesOMCurrencies"},
  };
  for (const Itf& i : interfaces) {
    const std::u16string key = u"Interface\\" + GuidText(*i.iid);
    EXPECT_EQ(ReadClassesValue(key), i.name);
    // This is the standard OLE Automation marshaler, which works from the type library. That is
    // why the TypeLib and Version entries checked next have to be right as well.
    EXPECT_EQ(ReadClassesValue(key + u"\\ProxyStubClsid32"), "{00020424-0000-0000-C000-000000000046}") << i.name;
    EXPECT_EQ(ReadClassesValue(key + u"\\TypeLib"), "{3F6F7B89-1DDD-11D3-A90B-0060B0FCC166}") << i.name;
    EXPECT_EQ(ReadClassesValue(key + u"\\TypeLib", u"Version"), "1.0") << i.name;
  }

  ASSERT_HR(S_OK, DllUnregisterServer());
  for (const Row& r : rows) {
    EXPECT_EQ(ReadClassesValue(u"CLSID\\" + GuidText(*r.clsid)), "<missing>");
    EXPECT_EQ(ReadClassesValue(QxFromUtf8(r.progId)), "<missing>");
    EXPECT_EQ(ReadClassesValue(QxFromUtf8(r.viProgId)), "<missing>");
  }
  EXPECT_EQ(ReadClassesValue(u"TypeLib\\{3F6F7B89-1DDD-11D3-A90B-0060B0FCC166}"), "<missing>");
  for (const Itf& i : interfaces)
    EXPECT_EQ(ReadClassesValue(u"Interface\\" + GuidText(*i.iid)), "<missing>") << i.name;
  // Opened directly, since ReadClassesValue would also say "<missing>" for a key that exists
  // without a default value.
  HKEY clsidKey = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &clsidKey), ERROR_SUCCESS)
      << "the CLSID key itself stays";
  RegCloseKey(clsidKey);
  EXPECT_EQ(QxTestRegistryOpenHandles(), 0u);
}

TEST_F(ModuleTest, RegistrationFailsCleanlyWithoutWriteRights) {
  // The machine-wide part of HKEY_CLASSES_ROOT lives under this key, so registration is stopped
  // when it tries to write there.
  QxTestRegistryDenyWrite(HKEY_LOCAL_MACHINE, u"Software\\Classes", true);
  EXPECT_HR(SELFREG_E_CLASS, DllRegisterServer());
  // The failing path has to close whatever keys it had opened before the refusal.
  EXPECT_EQ(QxTestRegistryOpenHandles(), 0u);
}

class ModuleStartUpTest : public ModuleTest {
 protected:
  // Google Test runs this even when an ASSERT ends the test early, so the global caches and the
  // injected failure do not reach the next test. The base class tears down last, once the module
  // is shut down.
  void TearDown() override {
    QxvModuleShutDown();
    QxvTestFailParseCacheCreation(0, 0);
    ModuleTest::TearDown();
  }
};

TEST_F(ModuleStartUpTest, StartUpMakesTheParseCachesAndShutDownDestroysThem) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tessarin Solutions\\Calvora\\Server", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Written before start-up because the caches get their limit there; the same 7 must come back
  // from all three.
  const DWORD size = 7;
  ASSERT_EQ(RegSetValueExW(key, kQxSettingParseCacheSize, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);

  QxvModuleStartUp();
  // An ASSERT, because the lines below dereference the three pointers.
  ASSERT_TRUE(g_pStatementParseCache && g_pExpressionParseCache && g_pPOVParseCache);
  EXPECT_EQ(g_pStatementParseCache->GetLimit(), 7u);
  EXPECT_EQ(g_pExpressionParseCache->GetLimit(), 7u);
  EXPECT_EQ(g_pPOVParseCache->GetLimit(), 7u);
  EXPECT_TRUE(QxTraceMutexOpen());
  QxvModuleShutDown();
  EXPECT_TRUE(!g_pStatementParseCache && !g_pExpressionParseCache && !g_pPOVParseCache);
  EXPECT_FALSE(QxTraceMutexOpen());
  // Nothing reported so far, so the single report expected at the end can only come from the
  // second start-up.
  EXPECT_TRUE(Reports().empty());

  // A cache that cannot be made is reported once; loading goes on without it.
  QxvTestFailParseCacheCreation(0);
  QxvModuleStartUp();
  // Index 0 hits the statement cache alone; the other two caches and the trace mutex must still be
  // made.
  EXPECT_EQ(g_pStatementParseCache, nullptr);
  EXPECT_TRUE(g_pExpressionParseCache && g_pPOVParseCache);
  EXPECT_TRUE(QxTraceMutexOpen());
  EXPECT_EQ(Reports().size(), 1u);
}

// The evaluator matches by prefix, ignoring case, first entry wins.
int MatchEmbedded(const char16_t* call) {
  for (int i = 0; i < kQxNumEmbeddedFunctions; ++i) {
    size_t n = std::char_traits<char16_t>::length(kQxEmbeddedFunctions[i].name);
    // Only the length of the table name is compared, so the arguments of the call do not matter.
    // "QX.Period.NumBase(" passes entry 0, "QX.PERIOD.NUMBER", because they part at the 15th
    // character, A against E, and goes on to entry 27. A name that begins another name must
    // therefore stand after the longer one.
    if (CompareNoCaseN(call, kQxEmbeddedFunctions[i].name, static_cast<UINT>(n)) == 0) return i;
  }
  return -1;
}

TEST_F(ModuleTest, EmbeddedFunctionTableMatchesInOrder) {
  EXPECT_STREQ(U8(kQxEmbeddedFunctions[0].name).c_str(), "QX.PERIOD.NUMBER");
  EXPECT_STREQ(U8(kQxEmbeddedFunctions[27].name).c_str(), "QX.PERIOD.NUMBASE");
  struct Row {
    const char16_t* call;
    int entry;
  } rows[] = {
      {u"qx.entity.sumfrombase(\"A#Sales\")", 22}, {u"QX.Entity.SumFromList(\"A#Sales\",\"Regions\")", 23},
      {u"QX.ENTITY.SUM(\"A#Sales\")", 24},         {u"QX.Custom4.NumDescendant(\"\")", 21},
      {u"QX.Period.NumBase(\"Q1\")", 27},          {u"QX.Period.Number()", 0},
      {u"QX.Unknown.Thing()", -1},
  };
  // The rows mix upper and lower case and include names with a common beginning, such as the three
  // Sum functions at 22 to 24, so a reordered table shows up here. An unknown name has to give -1.
  for (const Row& r : rows) EXPECT_EQ(MatchEmbedded(r.call), r.entry) << U8(r.call);
}

}  // namespace
