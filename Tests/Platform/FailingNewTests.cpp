// FailingNewTests.cpp - the platform's stand-ins for C, COM, kernel, registry
// and locale functions while operator new fails. Each call that allocates is
// made with operator new failing at each of its calls in turn: it must answer
// its function's failure (0, null, FALSE, an HRESULT or a registry code, with
// the last error where the function sets one), let no exception out, keep
// nothing it made and leave what it was given as it was. The functions that
// allocate through the platform's heap instead must not reach operator new.
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "InprocServerRegistration.h"
#include "QxFailingNew.h"
#include "QxTestSupport.h"

namespace {

// One function's call and what its failure must look like.
struct FailingNewRow {
  // Shown in the trace of a failure, where it tells which row broke.
  const char* name;
  std::function<void()> prepare;  // before each call, unarmed
  std::function<bool()> call;     // the call; true when it answered success
  std::function<void()> failed;   // after a failed call, unarmed: its answer and what it left
  std::function<void()> cleanup;  // after each call, unarmed
};

class FailingNewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QxTestRegistryReset();
    QxTestSetSystemDefaultLangID(0x0409);
  }
  void TearDown() override {
    // Cleared first, so that a test which ended while armed does not leave operator new failing
    // during the registry reset.
    QxTestClearNewFaults();
    QxTestRegistryReset();
  }

  // One call of the row, with operator new failing after `arm` calls (none
  // when negative); answers the calls of operator new it made.
  static uint64_t Once(const FailingNewRow& row, int64_t arm) {
    // Runs before the counts below are taken, so what it makes belongs to the baseline and not to
    // the call.
    row.prepare();
    const long live = QxTestLiveNews();
    const unsigned handles = QxTestRegistryOpenHandles();
    QxTestCountNews(true);
    // The number is how many calls still succeed: 0 fails the first, 2 lets two through and fails
    // the third.
    if (arm >= 0) QxTestFailNewAfter(static_cast<uint64_t>(arm));
    bool ok = false;
    // Caught here so that an escaping exception is reported for this row and the fault is still
    // cleared below.
    try {
      ok = row.call();
    } catch (...) {
      ADD_FAILURE() << "an exception left the call";
    }
    // Fault state and call count are read before QxTestClearNewFaults ends the measurement.
    const bool fired = arm >= 0 && QxTestNewFailureFired();
    const uint64_t calls = QxTestNewCalls();
    // Disarmed before any expectation, since test messages, failed and cleanup may allocate
    // themselves and must not meet the fault.
    QxTestClearNewFaults();
    if (fired) {
      EXPECT_FALSE(ok) << "a failed allocation answered success";
      // Compared before failed runs, because failed may allocate or open keys of its own.
      EXPECT_EQ(QxTestLiveNews(), live) << "the failed call kept what it made";
      EXPECT_EQ(QxTestRegistryOpenHandles(), handles) << "the failed call left a key open";
      row.failed();
    } else {
      // Reached by the unarmed runs and by an armed run that made too few allocations to meet the
      // fault; success is expected of both.
      EXPECT_TRUE(ok) << (arm >= 0 ? "the armed call was not reached" : "the unfaulted call failed");
    }
    // Runs after success and failure alike, so a row's cleanup must cope with a call that made
    // nothing.
    row.cleanup();
    return calls;
  }

  // Measures how many allocations a call makes, then repeats it with each of them failing. A call
  // with three allocations is run five times: twice unarmed, then with arm 0, 1 and 2.
  static void Sweep(const std::vector<FailingNewRow>& rows) {
    for (const FailingNewRow& row : rows) {
      SCOPED_TRACE(row.name);
      Once(row, -1);  // the first call makes what later calls find made
      const uint64_t calls = Once(row, -1);
      // With a count of 0 the loop below would not run and the row would pass without testing any
      // failure.
      EXPECT_GT(calls, 0u) << "the call allocates nothing: a row for nothing";
      for (uint64_t arm = 0; arm < calls; ++arm) {
        SCOPED_TRACE("operator new failing at call " + std::to_string(arm + 1));
        Once(row, static_cast<int64_t>(arm));
        // Ends the whole sweep, not just the row, since a failed run may leave state that would
        // mislead the runs after it.
        if (HasFailure()) return;
      }
    }
  }
};

TEST_F(FailingNewTest, LocaleAndDateFunctionsAnswerTheirFailure) {
  // -1 is no answer of CompareStringW, so it cannot pass for the 0 of a failure.
  int order = -1;
  // The first comparison in a language keeps its collator; each call takes a language not met before.
  const LCID languages[] = {0x0401, 0x0402, 0x0403, 0x0405, 0x0406, 0x0408, 0x040B, 0x040C,
                            0x040D, 0x040E, 0x0410, 0x0413, 0x0414, 0x0415, 0x0416, 0x0418};
  // Moves on by one in each run and never goes back. Sixteen languages allow two unarmed runs and
  // fourteen armed ones, so a collator that takes more allocations than that needs a longer list.
  size_t nextLanguage = 0;
  LCID language = 0;
  BSTR text = nullptr;
  HRESULT hr = S_OK;
  const auto nothing = [] {};
  const auto memoryLack = [&] {
    EXPECT_EQ(order, 0);
    // 0 says only that the comparison failed; the last error tells the lack of memory from bad
    // arguments.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  };
  Sweep({
      {"CompareStringW folding kana in texts beyond a string's own room", [&] { SetLastError(0); },
       [&] {
         // The texts differ in letter case and in katakana against hiragana, so they are equal
         // only if both flags are honoured.
         order = CompareStringW(0x0409, NORM_IGNORECASE | NORM_IGNOREKANATYPE, u"Long label \u30AB", -1,
                                u"LONG LABEL \u304B", -1);
         return order == CSTR_EQUAL;
       },
       memoryLack, nothing},
      {"CompareStringW making a language's collator",
       [&] {
         ASSERT_LT(nextLanguage, std::size(languages));
         language = languages[nextLanguage++];
         // Cleared so that a code left by an earlier run cannot satisfy the check in memoryLack.
         SetLastError(0);
       },
       [&] {
         order = CompareStringW(language, NORM_IGNORECASE, u"a", -1, u"A", -1);
         return order == CSTR_EQUAL;
       },
       [&] {
         memoryLack();
         // The fault is already cleared here, so the same language must now succeed: a failed
         // first attempt may not be remembered as the language's state.
         EXPECT_EQ(CompareStringW(language, NORM_IGNORECASE, u"a", -1, u"A", -1), CSTR_EQUAL)
             << "the collator of a failed first comparison is made again";
       },
       nothing},
      {"VarBstrFromDate", [&] { text = nullptr; },
       [&] {
         // 45000.5 is a noon, with a whole part and a fraction, so both the date and the time are
         // written.
         hr = VarBstrFromDate(45000.5, 0x0409, 0, &text);
         return hr == S_OK;
       },
       [&] {
         EXPECT_HR(E_OUTOFMEMORY, hr);
         EXPECT_EQ(text, nullptr);
       },
       [&] { SysFreeString(text); }},
  });
}

TEST_F(FailingNewTest, ComFunctionsAnswerTheirFailure) {
  // Done before the sweep, so the allocations of the registration are not counted as the
  // creation's.
  RegisterInprocServer(kQxTestLibraryClass, QX_TEST_INPROC_SERVER);
  HRESULT hr = S_OK;
  IUnknown* object = nullptr;
  // Outlives the single lambdas: prepare fills it, the call changes the object, failed reads it
  // and cleanup lets it go.
  QxComPtr<ICreateErrorInfo> create;
  Sweep({
      {"CoCreateInstance of a class the registry names", [&] { object = nullptr; },
       [&] {
         hr = CoCreateInstance(kQxTestLibraryClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object));
         // S_OK alone is not enough, since a creation can answer success with a null interface.
         return hr == S_OK && object;
       },
       [&] {
         EXPECT_HR(E_OUTOFMEMORY, hr);
         EXPECT_EQ(object, nullptr);
       },
       [&] {
         if (object) object->Release();
       }},
      {"ICreateErrorInfo::SetDescription",
       [&] {
         // A new object for each run, made unarmed. A successful run replaces its description, so
         // \"before\" has to be set again each time.
         ASSERT_HR(S_OK, CreateErrorInfo(create.Put()));
         ASSERT_HR(S_OK, create->SetDescription(const_cast<LPOLESTR>(u"before")));
       },
       [&] {
         hr = create->SetDescription(const_cast<LPOLESTR>(u"a description longer than a string holds in place"));
         return hr == S_OK;
       },
       [&] {
         EXPECT_HR(E_OUTOFMEMORY, hr);
         QxComPtr<IErrorInfo> info;
         // Asks the same object for its reading side, so the text checked is the one the failed
         // call was given to replace.
         ASSERT_HR(S_OK, create.As(&info));
         TestBstr description;
         ASSERT_HR(S_OK, info->GetDescription(description.Put()));
         EXPECT_EQ(U8(description.Str()), "before") << "the description as it was";
       },
       [&] { create.Reset(); }},
  });
}

TEST_F(FailingNewTest, KernelFunctionsAnswerTheirFailure) {
  HANDLE mutex = nullptr;
  unsigned named = 0;
  std::u16string name;
  Sweep({
      {"CreateMutexW",
       [&] {
         // A new name for each run, so the call has to make a mutex. With a name still in use it
         // would open the existing one and set ERROR_ALREADY_EXISTS.
         name = u"QxFailingNewMutex" + QxFromUtf8(std::to_string(named++));
         mutex = nullptr;
         SetLastError(0);
       },
       [&] {
         mutex = CreateMutexW(nullptr, FALSE, name.c_str());
         return mutex != nullptr;
       },
       [&] {
         EXPECT_EQ(mutex, nullptr);
         EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
         // Made again under the same name with memory available: had the failed call left its
         // mutex behind, the last error would be ERROR_ALREADY_EXISTS.
         HANDLE again = CreateMutexW(nullptr, FALSE, name.c_str());
         EXPECT_NE(again, nullptr);
         EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "the failed call left a mutex of the name";
         CloseHandle(again);
       },
       [&] {
         if (mutex) CloseHandle(mutex);
       }},
  });
}

// A section made while memory is exhausted works as any other: the function
// never fails, as on the home platform, and deleting it frees nothing it did not make.
TEST_F(FailingNewTest, ACriticalSectionIsMadeWithoutMemory) {
  CRITICAL_SECTION a, b;
  for (CRITICAL_SECTION* cs : {&a, &b}) {
    // Armed for the initialization alone and cleared before anything else runs, because starting
    // the threads below allocates.
    QxTestFailNewAfter(0);
    InitializeCriticalSection(cs);
    QxTestClearNewFaults();
  }
  // Tries the section from a second thread, because the owner may enter its own section again and
  // would always succeed. The probe leaves at once if it got in, and is joined before taken is
  // read.
  const auto takenElsewhere = [](CRITICAL_SECTION* cs) {
    BOOL taken = FALSE;
    std::thread other([&] {
      taken = TryEnterCriticalSection(cs);
      if (taken) LeaveCriticalSection(cs);
    });
    other.join();
    return taken != FALSE;
  };
  EnterCriticalSection(&a);
  // Entered twice, so it takes two leaves to free it: after the first the count is still 1 and the
  // other thread must be kept out.
  EnterCriticalSection(&a);
  EXPECT_EQ(a.RecursionCount, 2);
  EXPECT_FALSE(takenElsewhere(&a)) << "another thread took a held section";
  LeaveCriticalSection(&a);
  EXPECT_FALSE(takenElsewhere(&a));
  LeaveCriticalSection(&a);
  EXPECT_TRUE(takenElsewhere(&a));
  EXPECT_TRUE(takenElsewhere(&b));
  DeleteCriticalSection(&a);
  DeleteCriticalSection(&b);
  // Made after a and b were deleted, to show that deleting them did no harm to later sections.
  CRITICAL_SECTION c;
  InitializeCriticalSection(&c);
  EXPECT_TRUE(takenElsewhere(&c)) << "a section made later works";
  DeleteCriticalSection(&c);
}

// The table of classes grows only now and then: the registration that must
// grow it fails, without a reference or a cookie taken.
TEST_F(FailingNewTest, AClassRegistrationThatCannotGrowTheTableTakesNothing) {
  constexpr CLSID kClass = QxGuid("0C0FFEE0-0000-4000-8000-0000000000A1");
  CountingDispatch object;
  std::vector<DWORD> cookies;
  // Room is taken before the fault is armed, so push_back in the loop does not allocate and meet
  // the failure meant for the class table. The capacity also bounds the loop.
  cookies.reserve(4096);
  HRESULT hr = S_OK;
  DWORD cookie = 0;
  QxTestFailNewAfter(0);
  while (cookies.size() < cookies.capacity()) {
    // A marker set anew before each attempt, so a failing registration that writes a cookie gives
    // itself away.
    cookie = 0xFFFFFFFF;
    hr = CoRegisterClassObject(kClass, &object, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    // The failed attempt's cookie is not kept, so cookies lists the successful registrations
    // alone.
    if (FAILED(hr)) break;
    cookies.push_back(cookie);
  }
  const bool fired = QxTestNewFailureFired();
  QxTestClearNewFaults();
  ASSERT_TRUE(fired) << "the table never grew";
  EXPECT_HR(E_OUTOFMEMORY, hr);
  EXPECT_EQ(cookie, 0xFFFFFFFFu) << "a cookie handed out";
  // One reference for each successful registration: after n cookies the count must be n, not n +
  // 1.
  EXPECT_EQ(object.refs, static_cast<int>(cookies.size())) << "the failed registration kept a reference";
  ASSERT_HR(S_OK, CoRegisterClassObject(kClass, &object, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  // If the very first registration failed there is no earlier cookie to compare with. Otherwise
  // numbering must go on without a gap: after 16 comes 17.
  if (!cookies.empty()) {
    EXPECT_EQ(cookie, cookies.back() + 1) << "the failed registration took a cookie";
  }
  cookies.push_back(cookie);
  // The object lives on the stack, so the table must give back its references before the test
  // returns.
  for (DWORD c : cookies) EXPECT_HR(S_OK, CoRevokeClassObject(c));
  EXPECT_EQ(object.refs, 0);
}

// A class object that hands out itself, so that creating its objects allocates nothing.
class CSelfFactory : public IClassFactory {
 public:
  // Hands out the object without counting a reference, which works because its lifetime is that of
  // the test's local variable.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory) ? this : nullptr;
    return *ppv ? S_OK : E_NOINTERFACE;
  }
  // Constant answers: the count is not kept, and Release never deletes the object, which was not
  // made with new.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // The created object is the factory itself, so an allocation seen during a creation is not the
  // factory's.
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override { return QueryInterface(riid, ppv); }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// The creations of each class are counted, in a table that grows now and
// then: the creation of a class first counted that must grow it fails.
TEST_F(FailingNewTest, ACreationThatCannotBeCountedFails) {
  CSelfFactory factory;
  std::vector<CLSID> classes(64, QxGuid("0C0FFEE0-0000-4000-8000-000000000000"));
  std::vector<DWORD> cookies(classes.size());
  for (size_t i = 0; i < classes.size(); ++i) {
    // The ids differ in their last byte alone, from 0xB0 to 0xEF for 64 classes, which still fits
    // a byte.
    classes[i].Data4[7] = static_cast<BYTE>(0xB0 + i);
    // Registered before the fault is armed, so growth of the class table cannot be taken for
    // growth of the count table.
    ASSERT_HR(S_OK, CoRegisterClassObject(classes[i], &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies[i]));
  }
  HRESULT hr = S_OK;
  void* created = nullptr;
  // Stays armed over the loop: creations that need no room succeed, and the first allocation fails
  // whichever class it falls on.
  QxTestFailNewAfter(0);
  for (const CLSID& c : classes) {
    hr = CoCreateInstance(c, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &created);
    // Keeps hr and created as the failing call left them, for the checks below.
    if (FAILED(hr)) break;
  }
  const bool fired = QxTestNewFailureFired();
  QxTestClearNewFaults();
  // Revoked before the assertion that may leave the test, because the registrations point to a
  // factory on the stack.
  for (DWORD c : cookies) CoRevokeClassObject(c);
  ASSERT_TRUE(fired) << "the table never grew";
  EXPECT_HR(E_OUTOFMEMORY, hr);
  // Earlier successful creations left the factory's address here, so null shows that the failing
  // call cleared it.
  EXPECT_EQ(created, nullptr);
}

// The first calls of the process find their tables made in place: a call
// that cannot fail does not fail on them, and one that can answers its failure.
TEST_F(FailingNewTest, TheFirstCallsOfTheProcessNeedNoMemory) {
  QxTestFailNewAfter(0);
  SetLastError(0);
  // Answers are stored in locals and checked after the fault is cleared, since the expectations
  // may allocate.
  const DWORD waited = WaitForSingleObject(reinterpret_cast<HANDLE>(uintptr_t{0x7777}), 0);
  // Read at once, before the next call can set another error.
  const DWORD waitError = GetLastError();
  const BOOL closed = CloseHandle(reinterpret_cast<HANDLE>(uintptr_t{0x7777}));
  const HRESULT revoked = CoRevokeClassObject(0x7777);
  const int order = CompareStringW(0x0409, NORM_IGNORECASE, u"a", -1, u"A", -1);
  QxTestClearNewFaults();
  EXPECT_EQ(waited, WAIT_FAILED);
  EXPECT_EQ(waitError, static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(closed);
  EXPECT_HR(E_INVALIDARG, revoked);
  // Making the collator may need memory, so 0 is a fair answer here, but a wrong order such as
  // less or greater is not.
  EXPECT_TRUE(order == 0 || order == CSTR_EQUAL) << "no failure but its own";
}

TEST_F(FailingNewTest, RegistryFunctionsAnswerTheirFailureAndChangeNothing) {
  const char16_t* const kServer = u"Software\\Tessarin Solutions\\Calvora\\Server";
  // Opened before the sweep and kept open through it, so it is part of the open-handle baseline of
  // each run.
  HKEY server = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServer, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &server, nullptr),
            ERROR_SUCCESS);
  LONG rc = ERROR_SUCCESS;
  HKEY key = nullptr;
  // Closes what it opens, so probing for a key leaves the number of open handles as it was.
  const auto opens = [](const char16_t* path) {
    HKEY h = nullptr;
    const LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &h);
    if (h) RegCloseKey(h);
    return result == ERROR_SUCCESS;
  };
  // Missing parents are made along the way, so one call with a deeper path sets up a small tree.
  const auto makeKey = [](const char16_t* path) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(h);
  };
  const auto lack = [&] { EXPECT_EQ(rc, ERROR_NOT_ENOUGH_MEMORY); };
  const auto closeKey = [&] {
    if (key) RegCloseKey(key);
    // Set to null so that a later call of closeKey cannot close the same handle twice.
    key = nullptr;
  };
  const std::u16string text = u"a value longer than a string holds in place";
  const auto setText = [&](const char16_t* name) {
    // The size is in bytes and includes the terminator: 43 characters and the zero make 44 units
    // of two bytes, 88 in all.
    rc = RegSetValueExW(server, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(OLECHAR)));
    return rc == ERROR_SUCCESS;
  };
  const DWORD seven = 7;
  Sweep({
      {"RegOpenKeyExW", [&] { key = nullptr; },
       [&] { return (rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServer, 0, KEY_READ, &key)) == ERROR_SUCCESS; },
       [&] {
         lack();
         EXPECT_EQ(key, nullptr);
       },
       closeKey},
      {"RegCreateKeyExW of three new keys",
       [&] {
         key = nullptr;
         // A successful run leaves its three keys, since closeKey closes the handle and deletes
         // nothing. Without this the next run would open existing keys.
         RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\QxNewKeys");
       },
       [&] {
         rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\QxNewKeys\\Deeper\\Deepest", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
         return rc == ERROR_SUCCESS;
       },
       [&] {
         lack();
         EXPECT_EQ(key, nullptr);
         // Asking for the topmost key is enough: neither of the deeper two can exist without it.
         EXPECT_FALSE(opens(u"Software\\QxNewKeys")) << "a key was made";
       },
       closeKey},
      {"RegSetValueExW of a new value", [&] { RegDeleteValueW(server, u"A new value of the key"); },
       [&] { return setText(u"A new value of the key"); },
       [&] {
         lack();
         // With null for type, data and size the query asks only whether the value exists.
         EXPECT_EQ(RegQueryValueExW(server, u"A new value of the key", nullptr, nullptr, nullptr, nullptr),
                   ERROR_FILE_NOT_FOUND)
             << "the value was made";
       },
       [] {}},
      {"RegSetValueExW over a value",
       [&] {
         // A successful run turns the value into text, so the number is written again before each
         // run.
         ASSERT_EQ(RegSetValueExW(server, u"Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), sizeof seven),
                   ERROR_SUCCESS);
       },
       [&] { return setText(u"Kept"); },
       [&] {
         lack();
         // size goes in as the room available and comes back as the bytes written, so it must be
         // set before the query.
         DWORD type = 0, value = 0, size = sizeof value;
         EXPECT_EQ(RegQueryValueExW(server, u"Kept", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
                   ERROR_SUCCESS);
         // Type and data are checked separately, since a half-done replacement could change one
         // without the other.
         EXPECT_EQ(type, REG_DWORD) << "the value as it was";
         EXPECT_EQ(value, seven);
       },
       [] {}},
      {"RegDeleteKeyW", [&] { makeKey(u"Software\\QxGoingKey"); },
       [&] { return (rc = RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\QxGoingKey")) == ERROR_SUCCESS; },
       [&] {
         lack();
         EXPECT_TRUE(opens(u"Software\\QxGoingKey"));
       },
       [] {}},
      // A predefined root is resolved by its path, which is made anew.
      {"RegQueryValueExW of a root's value",
       [&] {
         // Written again before each run, though the query does not change it, so that the row
         // stands by itself.
         ASSERT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven),
                                  sizeof seven),
                   ERROR_SUCCESS);
       },
       [&] {
         DWORD value = 0, size = sizeof value;
         rc = RegQueryValueExW(HKEY_LOCAL_MACHINE, u"Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
         // The data is compared too, so a success that returned the wrong value does not count.
         return rc == ERROR_SUCCESS && value == seven;
       },
       lack, [] {}},
      {"RegDeleteValueW of a root's value",
       [&] {
         // A successful run deletes the value, so it is made again each time.
         ASSERT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, u"Going", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven),
                                  sizeof seven),
                   ERROR_SUCCESS);
       },
       [&] { return (rc = RegDeleteValueW(HKEY_LOCAL_MACHINE, u"Going")) == ERROR_SUCCESS; },
       [&] {
         lack();
         EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"Going", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS)
             << "the value went";
       },
       [] {}},
      {"RegEnumKeyExW of a root's key", [] {},
       [&] {
         OLECHAR name[64];
         DWORD chars = 64;
         rc = RegEnumKeyExW(HKEY_LOCAL_MACHINE, 0, name, &chars, nullptr, nullptr, nullptr, nullptr);
         // Index 0 must be Software, which exists because the server key above lies under it; a
         // root key ordered before it would break this row.
         return rc == ERROR_SUCCESS && std::u16string_view(name) == u"Software";
       },
       lack, [] {}},
      {"RegDeleteTreeW", [&] { makeKey(u"Software\\QxGoingTree\\Below"); },
       [&] { return (rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\QxGoingTree")) == ERROR_SUCCESS; },
       [&] {
         lack();
         // The deepest key is asked for, because a tree is taken down from its leaves and a
         // deletion broken off midway would show there first.
         EXPECT_TRUE(opens(u"Software\\QxGoingTree\\Below"));
       },
       [] {}},
  });
  RegCloseKey(server);
}

TEST_F(FailingNewTest, VariantChangeTypeAnswersItsFailureAndKeepsItsDestination) {
  // Shared by the rows and refilled before each run. source is not released in a row's cleanup but
  // by the next prepare, and after the last row by the VariantClear at the end.
  VARIANT source, dest;
  VariantInit(&source);
  VariantInit(&dest);
  HRESULT hr = S_OK;
  // The source is the row's, made unarmed; the destination holds 42 before each call.
  const auto row = [&](const char* name, const char16_t* text, double number, VARTYPE from, VARTYPE to) {
    // The lambdas run after this function has returned, so its parameters are captured by value,
    // while source, dest and hr belong to the test and are captured by reference.
    return FailingNewRow{name,
                         [&, text, number, from] {
                           // Frees the text of the run before; on the first run the variant is
                           // empty and this does nothing.
                           VariantClear(&source);
                           source.vt = from;
                           if (from == VT_BSTR) source.bstrVal = SysAllocString(text);
                           if (from == VT_R8) source.dblVal = number;
                           if (from == VT_I4) source.lVal = static_cast<LONG>(number);
                           // The destination was cleared after the last run, so setting the type
                           // directly drops nothing it owned.
                           dest.vt = VT_I4;
                           dest.lVal = 42;
                         },
                         [&, to] {
                           hr = VariantChangeType(&dest, &source, 0, to);
                           return hr == S_OK;
                         },
                         [&] {
                           EXPECT_HR(E_OUTOFMEMORY, hr);
                           // VT_I4 is none of the target types, so a destination written too early
                           // shows in its type.
                           EXPECT_EQ(dest.vt, VT_I4) << "the destination changed";
                           EXPECT_EQ(dest.lVal, 42);
                         },
                         [&] { VariantClear(&dest); }};
  };
  Sweep({
      row("a long number text to VT_R8", u"1234567890123456.25", 0, VT_BSTR, VT_R8),
      row("a VT_R8 to a text", nullptr, -1234567.890125, VT_R8, VT_BSTR),
      row("a VT_I4 to a text", nullptr, -2147483647.0, VT_I4, VT_BSTR),
  });
  // Releases the source of the last row, which no later prepare will clear.
  VariantClear(&source);
}

// What allocates through the platform's own heap never reaches operator new,
// so it cannot throw: the conversion of 8-bit text measures and writes in
// place, and the OLE Automation types and the heap allocate their blocks.
TEST_F(FailingNewTest, HeapFunctionsNeverReachOperatorNew) {
  OLECHAR wide[64];
  // The literal is split because a hex escape takes as many hex digits as follow: joined, the e of
  // the word would be read as part of \\x9F. The text has 27 characters once converted, and with
  // the terminator 28, the count expected below.
  const char* const utf8 = "Gr\xC3\xBC\xC3\x9F" "e aus einem langen Text";
  // Built before counting starts, so the allocations of the function objects themselves do not
  // count.
  const std::function<bool()> calls[] = {
      [&] { return MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0) == 28; },
      [&] { return MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 64) == 28 && wide[2] == u'\u00FC'; },
      [&] { return MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 8) == 0; },
      [&] { return MultiByteToWideChar(CP_ACP, 0, "long 8-bit text", -1, nullptr, 0) == 16; },
      [&] { return MultiByteToWideChar(CP_ACP, 0, "long 8-bit text", -1, wide, 64) == 16; },
      [&] {
        BSTR b = SysAllocString(u"a text longer than a string holds in place");
        VARIANT v, copy;
        VariantInit(&v);
        VariantInit(&copy);
        v.vt = VT_BSTR;
        // v takes over the text, so clearing v frees it and b is not freed separately.
        v.bstrVal = b;
        // Copying a VT_BSTR makes a second text, so both variants have to be cleared.
        const bool ok = b && VariantCopy(&copy, &v) == S_OK;
        VariantClear(&copy);
        VariantClear(&v);
        return ok;
      },
      [&] {
        // A hundred elements that are variants themselves, so destroying the array also has to
        // clear each element.
        SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 100);
        return psa && SafeArrayDestroy(psa) == S_OK;
      },
      [&] {
        void* p = HeapAlloc(GetProcessHeap(), 0, 1000);
        return p && HeapFree(GetProcessHeap(), 0, p);
      },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    // Counts without arming a failure: the claim is that operator new is not reached, and a count
    // of 0 shows that directly.
    QxTestCountNews(true);
    const bool ok = calls[i]();
    const uint64_t news = QxTestNewCalls();
    // Counting ends before the expectations, whose messages may allocate.
    QxTestClearNewFaults();
    EXPECT_TRUE(ok);
    EXPECT_EQ(news, 0u);
  }
}

}  // namespace
