// Object creation through both routes, class registration, and per-thread error information.
#include <dlfcn.h>

#include <thread>

#include "InprocServerRegistration.h"
#include "QxTestSupport.h"

namespace {

// Creates objects by class id through two routes and checks what the caller gets back, for success
// and for failure. One route ends in CProcessFactory, which a test registers in the process and
// which hands out a CProcessObject; the other loads the library whose path RegisterInprocServer
// recorded for the class. Registry contents and injected failures outlive a single call, so the
// ComTest fixture resets them around its tests. The last test leaves creation aside and follows an
// error object as it is set on a thread, replaced and taken off.
constexpr CLSID kLibraryClass = kQxTestLibraryClass;
constexpr CLSID kProcessClass = QxGuid("0C0FFEE0-0000-4000-8000-000000000001");
constexpr CLSID kUnknownClass = QxGuid("0C0FFEE0-0000-4000-8000-0000000000FF");

// A class object registered in the process, making CountingDispatch-like objects.
class CProcessObject : public IDispatch {
 public:
  QX_BEGIN_INTERFACE_TABLE(CProcessObject)
  QX_INTERFACE(IDispatch)
  QX_END_INTERFACE_TABLE()
  HRESULT GetTypeInfoCount(UINT* p) override { return p ? (*p = 7, S_OK) : E_POINTER; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

class CProcessFactory : public IClassFactory {
 public:
  QX_BEGIN_INTERFACE_TABLE(CProcessFactory)
  QX_INTERFACE(IClassFactory)
  QX_END_INTERFACE_TABLE()
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    // Refused before an object is made, so there is nothing to undo on this path.
    if (outer) return CLASS_E_NOAGGREGATION;
    auto obj = QxMakeObject<CProcessObject>();
    // The caller's pointer comes from QueryInterface, not from obj, so an interface missing from
    // the object's table fails here with the table's answer.
    return obj->QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

class ComTest : public ::testing::Test {
 protected:
  // Reset before as well as after, so a test does not depend on how the one before it ended.
  void SetUp() override { QxTestRegistryReset(); }
  void TearDown() override {
    QxTestClearCoCreateFailures();
    QxTestRegistryReset();
  }
};

TEST_F(ComTest, CreatesFromAClassObjectRegisteredInTheProcess) {
  auto factory = QxMakeObject<CProcessFactory>();
  DWORD cookie = 0;
  ASSERT_HR(S_OK, CoRegisterClassObject(kProcessClass, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie));
  QxComPtr<IDispatch> obj;
  ASSERT_HR(S_OK, CoCreateInstance(kProcessClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.PutVoid()));
  UINT n = 0;
  EXPECT_HR(S_OK, obj->GetTypeInfoCount(&n));
  // 7 is the fixed answer of CProcessObject, so it shows that the call reached an object of this
  // factory.
  EXPECT_EQ(n, 7u);
  ASSERT_HR(S_OK, CoRevokeClassObject(cookie));
  // A cookie is good for one revocation; the second finds nothing under it.
  EXPECT_HR(E_INVALIDARG, CoRevokeClassObject(cookie));
  // obj held the first object until now, so the null check that follows shows that a failed
  // creation leaves no stale pointer behind.
  EXPECT_HR(REGDB_E_CLASSNOTREG,
            CoCreateInstance(kProcessClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.PutVoid()));
  EXPECT_EQ(obj.Get(), nullptr);
}

TEST_F(ComTest, CreatesFromTheLibraryTheRegistryNames) {
  RegisterInprocServer(kLibraryClass, QX_TEST_INPROC_SERVER);
  QxComPtr<IDispatch> obj;
  ASSERT_HR(S_OK, CoCreateInstance(kLibraryClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj.PutVoid()));
  ASSERT_TRUE(obj);

  // RTLD_NOLOAD answers a handle for a library that is already loaded and never loads one, so a
  // non-null result proves that the creation above loaded it. It also takes a reference, which
  // dlclose gives back below.
  void* lib = dlopen(QX_TEST_INPROC_SERVER, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << "the library stays loaded while an object lives";
  // The count is read inside the library, so this pointer may be called only while the library is
  // mapped.
  auto objects = reinterpret_cast<long (*)()>(dlsym(lib, "TestInprocServerObjects"));
  EXPECT_EQ(objects(), 1);
  CoFreeUnusedLibraries();  // an object is alive: the library must stay
  EXPECT_EQ(objects(), 1);
  // Released while lib still holds its reference: the library's code must be there to run the
  // release and then to answer 0.
  obj.Reset();
  EXPECT_EQ(objects(), 0);
  // The test's own reference goes first; otherwise it would keep the library mapped through the
  // call that frees unused ones.
  dlclose(lib);
  CoFreeUnusedLibraries();
}

TEST_F(ComTest, CreationFailuresAnswerTheCallersCodes) {
  RegisterInprocServer(kLibraryClass, QX_TEST_INPROC_SERVER);
  // Starts as a non-null junk value, so the null check shows that the failed call wrote to it.
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_HR(REGDB_E_CLASSNOTREG, CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));
  EXPECT_EQ(p, nullptr);

  // From here the same class id is registered again with another path before each case, so the
  // differing answers come from the library alone: no file, no entry point, no such class.
  RegisterInprocServer(kUnknownClass, "/nonexistent/libNothing.so");
  EXPECT_HR(CO_E_DLLNOTFOUND, CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));

  RegisterInprocServer(kUnknownClass, QX_TEST_NO_ENTRY_LIBRARY);
  EXPECT_HR(CO_E_ERRORINDLL, CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));

  // The library is there but does not serve that class.
  RegisterInprocServer(kUnknownClass, QX_TEST_INPROC_SERVER);
  EXPECT_HR(CLASS_E_CLASSNOTAVAILABLE,
            CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));

  CountingDispatch outer;
  EXPECT_HR(CLASS_E_NOAGGREGATION, CoCreateInstance(kLibraryClass, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));
  EXPECT_HR(E_NOINTERFACE, CoCreateInstance(kLibraryClass, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &p));
  EXPECT_EQ(p, nullptr);
  EXPECT_HR(E_POINTER, CoCreateInstance(kLibraryClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr));
  // The refused outer object ends with no reference held on it.
  EXPECT_EQ(outer.refs, 0);
}

TEST_F(ComTest, InjectedFailuresAndCounts) {
  RegisterInprocServer(kLibraryClass, QX_TEST_INPROC_SERVER);
  QxTestResetCoCreateCounts();
  // Injected answers are used up in the order they were queued, one call for each here: the first
  // call fails, the second succeeds with null, and the third reaches the library.
  QxTestFailCoCreateInstance(kLibraryClass, E_OUTOFMEMORY, 1);
  QxTestFailCoCreateInstance(kLibraryClass, S_OK, 1);  // success with a null interface
  QxComPtr<IUnknown> obj;
  EXPECT_HR(E_OUTOFMEMORY, CoCreateInstance(kLibraryClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, obj.PutVoid()));
  EXPECT_HR(S_OK, CoCreateInstance(kLibraryClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, obj.PutVoid()));
  EXPECT_EQ(obj.Get(), nullptr);
  EXPECT_HR(S_OK, CoCreateInstance(kLibraryClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, obj.PutVoid()));
  EXPECT_NE(obj.Get(), nullptr);
  // Injected answers count as creations too: one failure, one null success and one real object
  // make 3.
  EXPECT_EQ(QxTestCoCreateCount(kLibraryClass), 3u);
  EXPECT_EQ(QxTestCoCreateCount(kUnknownClass), 0u);
}

// The description is written through ICreateErrorInfo and the same object is then asked for
// IErrorInfo, the interface that SetErrorInfo takes. The returned pointer keeps the object alive
// after create is gone.
QxComPtr<IErrorInfo> MakeErrorInfo(const char16_t* description) {
  QxComPtr<ICreateErrorInfo> create;
  EXPECT_HR(S_OK, CreateErrorInfo(create.Put()));
  create->SetDescription(const_cast<LPOLESTR>(description));
  QxComPtr<IErrorInfo> info;
  EXPECT_HR(S_OK, create.As(&info));
  return info;
}

TEST_F(ComTest, ErrorInfoIsTakenOffTheThread) {
  QxComPtr<IErrorInfo> none;
  EXPECT_HR(S_FALSE, GetErrorInfo(0, none.Put()));
  EXPECT_EQ(none.Get(), nullptr);

  // The temporary pointer dies at the end of this statement, so afterwards the object lives by the
  // thread's reference.
  ASSERT_HR(S_OK, SetErrorInfo(0, MakeErrorInfo(u"first").Get()));
  ASSERT_HR(S_OK, SetErrorInfo(0, MakeErrorInfo(u"second").Get()));  // replaces and releases the first

  std::thread other([] {
    QxComPtr<IErrorInfo> theirs;
    EXPECT_HR(S_FALSE, GetErrorInfo(0, theirs.Put())) << "error information belongs to one thread";
  });
  // Joined before the main thread takes its object, so the other thread looked while one was set.
  other.join();

  QxComPtr<IErrorInfo> info;
  ASSERT_HR(S_OK, GetErrorInfo(0, info.Put()));
  TestBstr text;
  EXPECT_HR(S_OK, info->GetDescription(text.Put()));
  EXPECT_EQ(U8Bstr(text.Get()), "second");
  // The read above moved the object out, so a second read finds nothing, just as before the first
  // was set.
  EXPECT_HR(S_FALSE, GetErrorInfo(0, none.Put())) << "the object left the thread";
  EXPECT_HR(E_INVALIDARG, GetErrorInfo(0, nullptr));
}

}  // namespace
