// The dimension objects' common frame: label lookups with their special labels
// and reports, labels of IDs, the hierarchy counts, the current member,
// Initialize and its failures, and an object that a script still holds after
// the rules object's reset.
#include <functional>
#include <stdexcept>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RulesObject/CQxvDSRulesOM.h"
#include "Dimensions/CQxvRulesOMAccounts.h"
#include "Dimensions/CQxvRulesOMApplication.h"
#include "Dimensions/CQxvRulesOMCurrencies.h"
#include "Dimensions/CQxvRulesOMCustom.h"
#include "Dimensions/CQxvRulesOMEntities.h"
#include "Dimensions/CQxvRulesOMICPs.h"
#include "Dimensions/CQxvRulesOMNodes.h"
#include "Dimensions/CQxvRulesOMPeriods.h"
#include "Dimensions/CQxvRulesOMScenarios.h"
#include "Dimensions/CQxvRulesOMValues.h"
#include "Dimensions/CQxvRulesOMViews.h"
#include "Dimensions/CQxvRulesOMYears.h"
#include "MemBuilder.h"
#include "MemServer.h"
#include "QxMemTestSupport.h"
#include "Module/QxvDSRulesOMModule.h"

namespace {

// Reports raised from code in this translation unit carry this name.
// TheMethodShapeReportsEveryFailureAndResetsTheOutValue compares the reported file with the same
// string, so the two have to change together.
QX_SOURCE_FILE("DimensionFrameTests.cpp");

using namespace qx_sample;

// The top bit is set, so FAILED() holds for it. It differs from the codes the dimension objects
// raise themselves: an expectation of kInjected therefore shows that a failing call's code was
// passed on, and an expectation of a QXV_E_ code shows that it was replaced.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x80047A01);  // a sibling's own failure code

// What a dimension object's Initialize may be given.
struct Env {
  // All pointers here are borrowed: Env adds no references, and the fixture's server, metadata
  // pointer and rules object have to outlive it. Every class takes the metadata, and a null one is
  // refused with E_POINTER.
  IQxvDSMetadata* metadata = nullptr;
  IUnknown* rules = nullptr;  // answers IQxvDSRulesOM and IQxvDSRulesOMInit
  // Handed to Scenarios, Entities, Accounts, ICPs and Custom, whose Initialize takes it beside the
  // rules object. The other seven wrappers ignore it.
  IUnknown* memberList = nullptr;
  // Goes to the same classes as the member list except ICPs, which has no security parameter.
  IUnknown* security = nullptr;
  // This and the data object below are used by Nodes alone.
  IUnknown* orgByPeriod = nullptr;
  IUnknown* data = nullptr;
};

// One dimension object of any of the twelve classes, for tests that run over them all.
class AnyDim {
 public:
  // The tests own these objects through std::unique_ptr<AnyDim>, so destruction has to reach Dim,
  // whose smart pointer releases the COM object.
  virtual ~AnyDim() = default;
  virtual HRESULT Initialize(const Env& env) = 0;
  virtual void Uninitialize() = 0;
  virtual IUnknown* Unknown() = 0;
  virtual IDispatch* Dispatch() = 0;
  virtual const QxDispTable& Table() const = 0;
  virtual const IID& Iid() const = 0;
  virtual BOOL Initialized() = 0;
  // Returned by reference so that a test can both write the field, as the rules object does, and
  // read it back after Uninitialize. The assignment is a plain pointer write without AddRef.
  virtual IUnknown*& ErrorHandler() = 0;
  virtual LONG& ValidationMode() = 0;
  // The fields the rules object writes a member into.
  virtual std::vector<LONG*> MemberFields() = 0;
  // Pointers held without a reference (rules object, member list).
  virtual std::vector<const void*> WeakPointers() = 0;
  // Label classes only.
  virtual bool HasLabels() const = 0;
  // On a class without label lookups these four calls answer E_NOTIMPL, so loops over all twelve
  // classes ask HasLabels first.
  virtual HRESULT GetMemberID(const CWideString& label, LONG* id) = 0;
  virtual HRESULT GetMemberLabel(LONG id, BSTR* label) = 0;
  virtual HRESULT IDFromMember(BSTR label, LONG* id) = 0;
  virtual HRESULT MemberFromID(LONG id, BSTR* label) = 0;
  // Accounts, Custom and Entities only.
  virtual bool HasCounts() const = 0;
  // Folds the three counting methods into one call so that a table row can name the count it
  // wants. A class without counts answers E_NOTIMPL.
  virtual HRESULT Count(QxvCount which, const CWideString& label, LONG* count) = 0;
  // The classes with a script method Member.
  virtual bool HasMember() const = 0;
  virtual HRESULT Member(BSTR* label) = 0;
};

template <class C, class I>
class Dim final : public AnyDim {
 public:
  using InitFn = std::function<HRESULT(C&, const Env&)>;
  // The Initialize methods have different parameter lists, so each class brings a function that
  // picks its arguments out of an Env. The object is created here but not initialised, which lets
  // the failure tests examine it in that state.
  explicit Dim(InitFn init) : m_obj(QxvMakeObject<C>()), m_init(std::move(init)) {}
  C& Obj() { return *m_obj.Get(); }

  HRESULT Initialize(const Env& env) override { return m_init(Obj(), env); }
  void Uninitialize() override { Obj().Uninitialize(); }
  IUnknown* Unknown() override { return static_cast<I*>(m_obj.Get()); }
  IDispatch* Dispatch() override { return static_cast<I*>(m_obj.Get()); }
  const QxDispTable& Table() const override { return QxDispTableOf<I>(); }
  const IID& Iid() const override { return QxUuidOf<I>::value; }
  BOOL Initialized() override { return Obj().m_bInitialized; }
  IUnknown*& ErrorHandler() override { return Obj().m_pIUnkErrorHandler; }
  LONG& ValidationMode() override { return Obj().m_lValidationMode; }
  // Gives the addresses of those member fields that C really has, so a test can write and later
  // reread them. The order of the pushes counts: IDAndMemberGiveTheCurrentMember writes through
  // the first entry only and expects Member to follow it.
  std::vector<LONG*> MemberFields() override {
    C& o = Obj();
    std::vector<LONG*> fields;
    if constexpr (requires { o.m_lCurrentMemberID; }) fields.push_back(&o.m_lCurrentMemberID);
    if constexpr (requires { o.m_lScenario; }) fields.push_back(&o.m_lScenario);
    if constexpr (requires { o.m_lYear; }) fields.push_back(&o.m_lYear);
    if constexpr (requires { o.m_lPeriod; }) fields.push_back(&o.m_lPeriod);
    if constexpr (requires { o.m_lEntity; }) fields.push_back(&o.m_lEntity);
    if constexpr (requires { o.m_lParent; }) fields.push_back(&o.m_lParent);
    return fields;
  }
  // Copies the pointer values, not the addresses of the fields. A vector taken before Uninitialize
  // would still show the old values, so it has to be fetched again afterwards, as the last test
  // does.
  std::vector<const void*> WeakPointers() override {
    C& o = Obj();
    std::vector<const void*> weak;
    if constexpr (requires { o.m_pRulesOM; }) weak.push_back(o.m_pRulesOM);
    if constexpr (requires { o.m_pRulesOMInit; }) weak.push_back(o.m_pRulesOMInit);
    if constexpr (requires { o.m_pIUnkMemberList; }) weak.push_back(o.m_pIUnkMemberList);
    return weak;
  }
  // Only GetMemberID is probed, and the other three label methods are called under the same
  // constant. A class that had GetMemberID without, say, MemberFromID would fail to compile here
  // instead of being skipped at run time.
  static constexpr bool kLabels = requires(C& o, LONG* id) { o.GetMemberID(CWideString(), id); };
  bool HasLabels() const override { return kLabels; }
  HRESULT GetMemberID(const CWideString& label, LONG* id) override {
    if constexpr (kLabels) return Obj().GetMemberID(label, id);
    return E_NOTIMPL;
  }
  HRESULT GetMemberLabel(LONG id, BSTR* label) override {
    if constexpr (kLabels) return Obj().GetMemberLabel(id, label);
    return E_NOTIMPL;
  }
  HRESULT IDFromMember(BSTR label, LONG* id) override {
    if constexpr (kLabels) return Obj().IDFromMember(label, id);
    return E_NOTIMPL;
  }
  HRESULT MemberFromID(LONG id, BSTR* label) override {
    if constexpr (kLabels) return Obj().MemberFromID(id, label);
    return E_NOTIMPL;
  }
  // As with the labels, one method stands for the group: a class with GetNumChildren is taken to
  // have GetNumBase and GetNumDescendants too, and compilation fails if it does not.
  static constexpr bool kCounts = requires(C& o, LONG* n) { o.GetNumChildren(CWideString(), n); };
  bool HasCounts() const override { return kCounts; }
  HRESULT Count(QxvCount which, const CWideString& label, LONG* count) override {
    if constexpr (kCounts) {
      // There is no default case: a value outside the three enumerators falls through to E_NOTIMPL
      // below.
      switch (which) {
        case QxvCount::Children: return Obj().GetNumChildren(label, count);
        case QxvCount::Base: return Obj().GetNumBase(label, count, 0);
        case QxvCount::Descendants: return Obj().GetNumDescendants(label, count, 0);
      }
    }
    return E_NOTIMPL;
  }
  static constexpr bool kMember = requires(C& o, BSTR* b) { o.Member(b); };
  bool HasMember() const override { return kMember; }
  HRESULT Member(BSTR* label) override {
    if constexpr (kMember) return Obj().Member(label);
    return E_NOTIMPL;
  }

 private:
  // The wrapper's own reference. It keeps the object alive after Uninitialize and after the rules
  // object has gone, which is how the last test plays the script that still holds it.
  QxComPtr<CQxvObject<C>> m_obj;
  InitFn m_init;
};

// What a class acquires in Initialize, for the failure table.
struct ClassInfo {
  // The key for ClassNamed. The label tables use the same strings, so a renamed entry has to be
  // renamed there as well.
  const char* name;
  // The source file that the class's reports are expected to name; ExpectReports compares it
  // literally.
  const char* file;
  std::function<std::unique_ptr<AnyDim>()> make;
  // The failure test arms each of these twice, once with an error code and once with success and a
  // null object. An operation that Initialize does not call would leave the armed fault without
  // effect and the expected failure would not come.
  std::vector<const char*> getters;  // metadata operations, in call order
  // The name is more than a label for the trace: when a query succeeds but yields null, the report
  // is expected to carry it as its parameter.
  std::vector<std::pair<const IID*, const char*>> queries;  // interfaces asked of sibling objects, with their names
  // Nodes expects 1 where the other classes that take a rules object expect 0. The -1 is never
  // compared with a report; it makes ARulesObjectWithoutTheRulesInterfacesIsRefused skip the
  // class.
  LONG rulesFlags;  // flags of a failed query of the rules object; -1: takes no rules object
};

// Gives a factory, not an object, so the static class table holds no COM objects and each test
// gets a fresh, uninitialised instance.
template <class C, class I>
std::function<std::unique_ptr<AnyDim>()> Maker(typename Dim<C, I>::InitFn init) {
  return [init] { return std::make_unique<Dim<C, I>>(init); };
}

// The table is built on the first call and lives to the end of the run, so references into it stay
// valid. It drives the failure test: Years, with one getter and two queries, yields 2 * 1 + 2 * 2
// = 6 failures. A class that acquires something new in Initialize needs the operation or interface
// added here, or that path goes untested.
const std::vector<ClassInfo>& TwelveClasses() {
  static const std::vector<ClassInfo> classes = {
      {"Scenarios", "CQxvRulesOMScenarios.cpp",
       Maker<CQxvRulesOMScenarios, IQxvRulesOMScenarios>(
           [](CQxvRulesOMScenarios& o, const Env& e) { return o.Initialize(e.metadata, e.rules, e.memberList, e.security); }),
       {"IQxvDSMetadata::GetScenarios", "IQxvDSMetadata::GetViews", "IQxvDSMetadata::GetPeriods"},
       {{&IID_IQxvDSTreeInfo, "IQxvDSTreeInfo"},
        {&IID_IQxvDSScenarios, "IQxvDSScenarios"},
        {&IID_IQxvDSPeriods, "IQxvDSPeriods"},
        {&IID_IQxxDSSecurity, "IQxxDSSecurity"}},
       0},
      {"Years", "CQxvRulesOMYears.cpp",
       Maker<CQxvRulesOMYears, IQxvRulesOMYears>(
           [](CQxvRulesOMYears& o, const Env& e) { return o.Initialize(e.metadata); }),
       {"IQxvDSMetadata::GetYears"},
       {{&IID_IQxvDSTreeInfo, "IQxvDSTreeInfo"}, {&IID_IQxvDSYears, "IQxvDSYears"}},
       -1},
      {"Periods", "CQxvRulesOMPeriods.cpp",
       Maker<CQxvRulesOMPeriods, IQxvRulesOMPeriods>(
           [](CQxvRulesOMPeriods& o, const Env& e) { return o.Initialize(e.metadata); }),
       {"IQxvDSMetadata::GetPeriods", "IQxvDSMetadata::GetYears"},
       {{&IID_IQxvDSTreeInfo, "IQxvDSTreeInfo"}, {&IID_IQxvDSPeriods, "IQxvDSPeriods"}, {&IID_IQxvDSYears, "IQxvDSYears"}},
       -1},
      {"Views", "CQxvRulesOMViews.cpp",
       Maker<CQxvRulesOMViews, IQxvRulesOMViews>(
           [](CQxvRulesOMViews& o, const Env& e) { return o.Initialize(e.metadata); }),
       {"IQxvDSMetadata::GetViews"},
       {{&IID_IQxvDSTreeInfo, "IQxvDSTreeInfo"}},
       -1},
      {"Entities", "CQxvRulesOMEntities.cpp",
       Maker<CQxvRulesOMEntities, IQxvRulesOMEntities>(
           [](CQxvRulesOMEntities& o, const Env& e) { return o.Initialize(e.metadata, e.rules, e.memberList, e.security); }),
       {"IQxvDSMetadata::GetEntities", "IQxvDSMetadata::GetValues", "IQxvDSMetadata::GetCurrencies"},
       {{&IID_IQxvDSTreeInfo, "IQxvDSTreeInfo"},
        {&IID_IQxvDSEntities, "IQxvDSEntities"},
        {&IID_IQxvDSValues, "IQxvDSValues"},
        {&IID_IQxvDSCurrencies, "IQxvDSCurrencies"},
        {&IID_IQxxDSSecurity, "IQxxDSSecurity"}},
       0},
      {"Values", "CQxvRulesOMValues.cpp",
       Maker<CQxvRulesOMValues, IQxvRulesOMValues>(
           [](CQxvRulesOMValues& o, const Env& e) { return o.Initialize(e.metadata); }),
       {"IQxvDSMetadata::GetValues", "IQxvDSMetadata::GetEntities", "IQxvDSMetadata::GetCurrencies"},
       {{&IID_IQxvDSTreeInfo, "IQxvDSTreeInfo"},
        {&IID_IQxvDSValues, "IQxvDSValues"},
        {&IID_IQxvDSEntities, "IQxvDSEntities"},
        {&IID_IQxvDSCurrencies, "IQxvDSCurrencies"}},
       -1},
      {"Accounts", "CQxvRulesOMAccounts.cpp",
       Maker<CQxvRulesOMAccounts, IQxvRulesOMAccounts>(
           [](CQxvRulesOMAccounts& o, const Env& e) { return o.Initialize(e.metadata, e.rules, e.memberList, e.security); }),
       {"IQxvDSMetadata::GetAccounts", "IQxvDSMetadata::GetCustom1", "IQxvDSMetadata::GetCustom2",
        "IQxvDSMetadata::GetCustom3", "IQxvDSMetadata::GetCustom4", "IQxvDSMetadata::GetICPs"},
       {{&IID_IQxvDSTreeInfo, "IQxvDSTreeInfo"},
        {&IID_IQxvDSAccounts, "IQxvDSAccounts"},
        {&IID_IQxxDSSecurity, "IQxxDSSecurity"}},
       0},
      {"ICPs", "CQxvRulesOMICPs.cpp",
       Maker<CQxvRulesOMICPs, IQxvRulesOMICPs>(
           [](CQxvRulesOMICPs& o, const Env& e) { return o.Initialize(e.metadata, e.rules, e.memberList); }),
       {"IQxvDSMetadata::GetICPs"},
       {{&IID_IQxvDSICPs, "IQxvDSICPs"}, {&IID_IQxvDSTreeInfo, "IQxvDSTreeInfo"}},
       0},
      {"Custom", "CQxvRulesOMCustom.cpp",
       Maker<CQxvRulesOMCustom, IQxvRulesOMCustom>([](CQxvRulesOMCustom& o, const Env& e) {
         // Dimension 8 is the first of the four custom dimensions, which is why this entry lists
         // GetCustom1 and the label table uses the scope "Custom1". The dimensions 9 to 11 have a
         // test of their own.
         return o.Initialize(e.metadata, e.rules, 8, e.memberList, e.security);
       }),
       {"IQxvDSMetadata::GetCustom1", "IQxvDSMetadata::GetCurrencies"},
       {{&IID_IQxvDSCustom, "IQxvDSCustom"},
        {&IID_IQxvDSTreeInfo, "IQxvDSTreeInfo"},
        {&IID_IQxvDSCurrencies, "IQxvDSCurrencies"},
        {&IID_IQxxDSSecurity, "IQxxDSSecurity"}},
       0},
      {"Application", "CQxvRulesOMApplication.cpp",
       Maker<CQxvRulesOMApplication, IQxvRulesOMApplication>(
           [](CQxvRulesOMApplication& o, const Env& e) { return o.Initialize(e.metadata); }),
       {"IQxvDSMetadata::GetCurrencies", "IQxvDSMetadata::GetAccounts"},
       {{&IID_IQxvDSCurrencies, "IQxvDSCurrencies"}, {&IID_IQxvDSTreeInfo, "IQxvDSTreeInfo"}},
       -1},
      {"Nodes", "CQxvRulesOMNodes.cpp",
       Maker<CQxvRulesOMNodes, IQxvRulesOMNodes>([](CQxvRulesOMNodes& o, const Env& e) {
         // Nodes is the one class that takes the organisation-by-period and data objects, and it
         // gets neither a member list nor security.
         return o.Initialize(e.metadata, e.rules, e.orgByPeriod, e.data);
       }),
       {"IQxvDSMetadata::GetCustom1", "IQxvDSMetadata::GetEntities"},
       {{&IID_IQxvDSCustom, "IQxvDSCustom"},
        {&IID_IQxvDSTreeInfo, "IQxvDSTreeInfo"},
        {&IID_IQxvDSEntities, "IQxvDSEntities"},
        {&IID_IQxvDSOrgByPeriod, "IQxvDSOrgByPeriod"},
        {&IID_IQxvDSData2, "IQxvDSData2"}},
       1},
      {"Currencies", "CQxvRulesOMCurrencies.cpp",
       Maker<CQxvRulesOMCurrencies, IQxvRulesOMCurrencies>(
           [](CQxvRulesOMCurrencies& o, const Env& e) { return o.Initialize(e.metadata); }),
       {"IQxvDSMetadata::GetCurrencies", "IQxvDSMetadata::GetEntities", "IQxvDSMetadata::GetValues"},
       {{&IID_IQxvDSCurrencies, "IQxvDSCurrencies"},
        {&IID_IQxvDSEntities, "IQxvDSEntities"},
        {&IID_IQxvDSValues, "IQxvDSValues"}},
       -1},
  };
  return classes;
}

// An unknown name throws, so a misspelt table row fails the test at once instead of silently
// testing nothing.
const ClassInfo& ClassNamed(const std::string& name) {
  for (const ClassInfo& c : TwelveClasses())
    if (name == c.name) return c;
  throw std::invalid_argument(name);
}

// Calls every method of the object's dual interface through IDispatch::Invoke,
// with empty arguments, and expects each to fail with `expected`.
void ExpectEveryScriptMethodAnswers(AnyDim& dim, HRESULT expected) {
  // The walk follows the interface's own dispatch table, so a method added to the interface is
  // covered without a change here.
  const QxDispTable& table = dim.Table();
  for (size_t i = 0; i < table.count; ++i) {
    const QxDispEntry& e = table.entries[i];
    SCOPED_TRACE(U8(e.name));
    // The arguments stay VT_EMPTY on purpose. The dispatch layer has to let them through to the
    // method, since a refusal such as a type mismatch would come back as Invoke's own result and
    // not as DISP_E_EXCEPTION.
    std::vector<VARIANT> args(e.argCount);
    for (VARIANT& v : args) VariantInit(&v);
    // A method without arguments gets an explicit null, because data() of an empty vector is not
    // guaranteed to be null.
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, e.argCount, 0};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    UINT argErr = 0;
    // Invoke folds a method's failure into DISP_E_EXCEPTION; the method's own HRESULT travels in
    // scode, which is why both are checked.
    EXPECT_HR(DISP_E_EXCEPTION,
              dim.Dispatch()->Invoke(e.DispId(), IID_NULL, 0, e.kind, &params, &result, &info, &argErr));
    EXPECT_HR(expected, info.scode);
    EXPECT_EQ(result.vt, VT_EMPTY);
    // The caller of Invoke owns these strings. The structure was zeroed before the call and
    // SysFreeString accepts null, so it does not matter which of them were filled.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
  }
}

struct ExpectedReport {
  HRESULT hr;
  // In the method-shape test a code raised on the spot carries 1 and a code passed on from a
  // failed call carries 0.
  LONG flags;  // both flags
  std::string param;
};

// Compares the reports one by one and in order, so a test also pins down which was made first, for
// instance the lookup's before the script method's. A negative handlerId stands for an object that
// has no error handler yet, as during Initialize.
void ExpectReports(const std::vector<QxMemReport>& got, const std::vector<ExpectedReport>& want, const char* file,
                   int handlerId) {
  // A fatal assertion leaves only this helper, and that is enough to keep the indexing below
  // within both vectors. The calling test goes on with its next check.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("report " + std::to_string(i));
    EXPECT_HR(want[i].hr, got[i].hr);
    EXPECT_EQ(got[i].flag1, want[i].flags);
    EXPECT_EQ(got[i].flag2, want[i].flags);
    EXPECT_EQ(U8(got[i].param), want[i].param);
    EXPECT_EQ(U8(got[i].file), file);
    // With a handler set, the report has to arrive through exactly that instance, so the ID is
    // compared. Without one there is no known ID, and the message kind alone tells the two routes
    // apart.
    if (handlerId >= 0) {
      EXPECT_EQ(got[i].kind, QX_MSG_ERROR_HANDLER);
      EXPECT_EQ(got[i].handlerId, handlerId);
    } else {
      EXPECT_EQ(got[i].kind, QX_MSG_ERROR) << "no handler yet: a new error-handler instance";
    }
  }
}

// Takes the text over from its owner: the string is freed and the variable nulled. Tests that
// reuse the variable for the next call therefore neither leak nor hold a dangling pointer.
std::string TakeText(BSTR& b) {
  std::string s = U8Bstr(b);
  SysFreeString(b);
  b = nullptr;
  return s;
}

// The sample application behind an in-memory server, and a rules object that
// answers the rules interfaces (it is never initialised here).
class DimensionFrameTest : public QxMemTest {
 protected:
  void SetUp() override {
    QxMemTest::SetUp();
    Serve(QxMemBuildSampleApp());
  }
  // References into the server's objects go first, then the server, and the base fixture's
  // teardown comes last. Dropping the server earlier would leave the smart pointers releasing
  // objects whose server is gone.
  void TearDown() override {
    m_trees.clear();
    m_metadata.Reset();
    m_rules.Reset();
    m_server.reset();
    QxMemTest::TearDown();
  }
  // Replaces the served application and may be called again within a test, as
  // ARealMemberWinsOverASpecialLabel does. The metadata pointer is released before the old server
  // is destroyed. An Env taken before such a call holds stale pointers and has to be made anew.
  void Serve(std::shared_ptr<CMemApplication> app) {
    m_metadata.Reset();
    m_server = std::make_unique<QxMemServer>(std::move(app));
    ASSERT_HR(S_OK, m_server->Metadata()->QueryInterface(IID_IQxvDSMetadata, m_metadata.PutVoid()));
    m_rules = QxvMakeObject<CQxvDSRulesOM>();
    ASSERT_TRUE(m_rules);
  }
  // Reads the fixture's current pointers without adding references, so the result is meant for
  // immediate use and not for keeping across another Serve.
  Env MakeEnv() {
    Env e;
    e.metadata = m_metadata.Get();
    e.rules = static_cast<IQxvDSRulesOM*>(m_rules.Get());
    e.memberList = m_server->MemberList();
    e.security = m_server->Security();
    e.orgByPeriod = m_server->OrgByPeriod();
    e.data = m_server->Data();
    return e;
  }
  // A class's object, initialised, with the host's error handler set.
  std::unique_ptr<AnyDim> Ready(const ClassInfo& c) {
    // Initialize runs first and the handler is written afterwards, in the order the rules object
    // uses. From then on reports are expected with HandlerId(), whereas failures inside Initialize
    // come without a handler. A failed Initialize is recorded but the object is still returned.
    std::unique_ptr<AnyDim> dim = c.make();
    EXPECT_HR(S_OK, dim->Initialize(MakeEnv()));
    dim->ErrorHandler() = m_server->ErrorHandler();
    return dim;
  }
  // The getter is a pointer to a member of IQxvDSMetadata, so one helper serves every dimension.
  // The reference is parked in m_trees and the caller gets a borrowed pointer, valid until
  // TearDown. Growth of the vector moves the smart pointers but not the trees they point to.
  IQxvDSTreeInfo* Tree(QxvMetadataGetter getter) {
    QxComPtr<IUnknown> object;
    EXPECT_HR(S_OK, (m_metadata.Get()->*getter)(object.Put()));
    m_trees.emplace_back();
    EXPECT_HR(S_OK, object->QueryInterface(IID_IQxvDSTreeInfo, m_trees.back().PutVoid()));
    return m_trees.back().Get();
  }
  int HandlerId() const { return m_server->ErrorHandlerId(); }

  std::unique_ptr<QxMemServer> m_server;
  QxComPtr<IQxvDSMetadata> m_metadata;
  QxComPtr<CQxvObject<CQxvDSRulesOM>> m_rules;
  std::vector<QxComPtr<IQxvDSTreeInfo>> m_trees;
};

// ---- label lookups ---------------------------------------------------------------

enum class Outcome { Found, BadLabel, LookupFailed };

struct LabelClass {
  // Has to match a name in the class table, since each label row is resolved through both tables.
  const char* name;       // in TwelveClasses
  // Goes between the brackets of an operation name: "Account" gives
  // "IQxvDSTreeInfo::GetItemID[Account]". That confines a fault or a call count to this one
  // dimension's tree.
  const char* scope;      // the tree's name in operation names
  // Views, Values and Years share QXV_E_BAD_VALUE, so this code alone does not tell which of the
  // three lookups failed.
  HRESULT badLabel;
  // Label and ID name the same member of the sample application; they are used in both directions,
  // by the lookups here and by MemberFromID.
  const char16_t* realLabel;
  LONG realID;
};

const LabelClass kLabelClasses[] = {
    {"Accounts", "Account", QXV_E_BAD_ACCOUNT, u"Sales", kSales},
    {"Custom", "Custom1", QXV_E_BAD_CUSTOM, u"Widgets", kWidgets},
    {"Entities", "Entity", QXV_E_BAD_ENTITY, u"Germany", kGermany},
    {"Scenarios", "Scenario", QXV_E_BAD_SCENARIO, u"Actual", kActual},
    {"Views", "View", QXV_E_BAD_VALUE, u"YTD", kMemViewYTD},
    {"ICPs", "ICP", QXV_E_BAD_ICP, u"Germany", kGermany},
    {"Values", "Value", QXV_E_BAD_VALUE, u"EUR", kValueEUR},
    {"Periods", "Period", QXV_E_BAD_PERIOD, u"Jan", kJan},
    {"Years", "Year", QXV_E_BAD_VALUE, u"2025", k2025},
};

const LabelClass& LabelClassNamed(const std::string& name) {
  for (const LabelClass& c : kLabelClasses)
    if (name == c.name) return c;
  throw std::invalid_argument(name);
}

TEST_F(DimensionFrameTest, LabelLookupsOfTheNineLabelClasses) {
  // Each row is run twice, through GetMemberID and through the script method IDFromMember. For
  // Accounts with "NoSuchMember", the first gives QXV_E_BAD_ACCOUNT, ID -1 and one report with the
  // label. The second gives QXV_E_IDFROMMEMBER, again -1, and two reports: the lookup's and then
  // its own.
  struct Row {
    const char* cls;
    const char16_t* label;  // null: the class's real label
    bool failLookup;        // the tree's GetItemID fails
    // The expected ID, which is -1 in every failing row. Among the special labels, "ALL" gives -2
    // and "anyone" gives -3 in the classes that know them.
    LONG id;
    Outcome outcome;
    // Kept apart from the outcome because neither follows from the other. A special label whose
    // lookup fails passes the code on without a report, while Periods reports a failing tree call
    // although it answers the same code as for a label not found.
    bool reported;  // the lookup reports the label
    // Special labels mostly cost a lookup as well, because the tree is asked first and the special
    // meaning applies only if it finds nothing. The zeros mark the empty label of ICPs and Values,
    // which is settled beforehand.
    unsigned lookups;
  };
  const Row rows[] = {
      // Special labels settle what the tree does not find.
      {"Accounts", nullptr, false, kSales, Outcome::Found, false, 1},
      {"Accounts", u"", false, 0, Outcome::Found, false, 1},
      {"Accounts", u"none", false, 0, Outcome::Found, false, 1},
      {"Accounts", u"ALL", false, -2, Outcome::Found, false, 1},
      {"Accounts", u"anyone", false, -3, Outcome::Found, false, 1},
      {"Accounts", u"[None]", false, -1, Outcome::BadLabel, true, 1},
      {"Accounts", u"NoSuchMember", false, -1, Outcome::BadLabel, true, 1},
      {"Accounts", nullptr, true, -1, Outcome::LookupFailed, true, 1},
      {"Accounts", u"ALL", true, -1, Outcome::LookupFailed, false, 1},
      {"Custom", nullptr, false, kWidgets, Outcome::Found, false, 1},
      {"Custom", u"", false, 0, Outcome::Found, false, 1},
      {"Custom", u"none", false, kCustomNone, Outcome::Found, false, 1},  // a real member "None", ID 0
      {"Custom", u"all", false, -2, Outcome::Found, false, 1},
      {"Custom", u"ANYONE", false, -3, Outcome::Found, false, 1},
      {"Custom", u"Opening", false, -1, Outcome::BadLabel, true, 1},  // a Custom2 member
      {"Custom", nullptr, true, -1, Outcome::LookupFailed, true, 1},
      {"Entities", nullptr, false, kGermany, Outcome::Found, false, 1},
      {"Entities", u"", false, 0, Outcome::Found, false, 1},
      {"Entities", u"NONE", false, 0, Outcome::Found, false, 1},
      {"Entities", u"[none]", false, 0, Outcome::Found, false, 1},
      {"Entities", u"All", false, -2, Outcome::Found, false, 1},
      {"Entities", u"anyone", false, -3, Outcome::Found, false, 1},
      {"Entities", u"NoSuchMember", false, -1, Outcome::BadLabel, true, 1},
      {"Entities", nullptr, true, -1, Outcome::LookupFailed, true, 1},
      {"Entities", u"[None]", true, -1, Outcome::LookupFailed, false, 1},
      {"Scenarios", nullptr, false, kActual, Outcome::Found, false, 1},
      {"Scenarios", u"", false, 0, Outcome::Found, false, 1},
      {"Scenarios", u"None", false, 0, Outcome::Found, false, 1},
      {"Scenarios", u"ALL", false, -2, Outcome::Found, false, 1},
      {"Scenarios", u"Anyone", false, -3, Outcome::Found, false, 1},
      {"Scenarios", u"NoSuchMember", false, -1, Outcome::BadLabel, true, 1},
      {"Scenarios", nullptr, true, -1, Outcome::LookupFailed, true, 1},
      {"Views", nullptr, false, kMemViewYTD, Outcome::Found, false, 1},
      {"Views", u"", false, 0, Outcome::Found, false, 1},
      {"Views", u"none", false, 0, Outcome::Found, false, 1},
      {"Views", u"ALL", false, -2, Outcome::Found, false, 1},
      {"Views", u"ANYONE", false, -3, Outcome::Found, false, 1},
      {"Views", u"NoSuchMember", false, -1, Outcome::BadLabel, true, 1},
      {"Views", nullptr, true, -1, Outcome::LookupFailed, true, 1},
      // ICPs: only the empty label is special, and settled before any lookup.
      {"ICPs", nullptr, false, kGermany, Outcome::Found, false, 1},
      {"ICPs", u"", false, kQxvICPNone, Outcome::Found, false, 0},
      {"ICPs", u"", true, kQxvICPNone, Outcome::Found, false, 0},
      {"ICPs", u"none", false, -1, Outcome::BadLabel, true, 1},
      {"ICPs", u"ALL", false, -1, Outcome::BadLabel, true, 1},
      {"ICPs", u"anyone", false, -1, Outcome::BadLabel, true, 1},
      {"ICPs", u"NoSuchMember", false, -1, Outcome::BadLabel, true, 1},
      {"ICPs", nullptr, true, -1, Outcome::LookupFailed, true, 1},
      // Values: the empty label is 0 before any lookup; "NONE" is no value label here.
      {"Values", nullptr, false, kValueEUR, Outcome::Found, false, 1},
      {"Values", u"", false, 0, Outcome::Found, false, 0},
      {"Values", u"none", false, -1, Outcome::BadLabel, true, 1},
      {"Values", u"ALL", false, -1, Outcome::BadLabel, true, 1},
      {"Values", u"anyone", false, -1, Outcome::BadLabel, true, 1},
      {"Values", u"NoSuchMember", false, -1, Outcome::BadLabel, true, 1},
      {"Values", nullptr, true, -1, Outcome::LookupFailed, true, 1},
      // Periods and years: no special labels; a label merely not found is not reported.
      {"Periods", nullptr, false, kJan, Outcome::Found, false, 1},
      {"Periods", u"", false, -1, Outcome::BadLabel, false, 1},
      {"Periods", u"none", false, -1, Outcome::BadLabel, false, 1},
      {"Periods", u"ALL", false, -1, Outcome::BadLabel, false, 1},
      {"Periods", u"anyone", false, -1, Outcome::BadLabel, false, 1},
      {"Periods", u"NEXT", false, -1, Outcome::BadLabel, false, 1},
      {"Periods", nullptr, true, -1, Outcome::BadLabel, true, 1},  // a failing tree call too
      {"Years", nullptr, false, k2025, Outcome::Found, false, 1},
      {"Years", u"", false, -1, Outcome::BadLabel, false, 1},
      {"Years", u"none", false, -1, Outcome::BadLabel, false, 1},
      {"Years", u"ALL", false, -1, Outcome::BadLabel, false, 1},
      {"Years", u"anyone", false, -1, Outcome::BadLabel, false, 1},
      {"Years", u"1999", false, -1, Outcome::BadLabel, false, 1},
      {"Years", nullptr, true, -1, Outcome::LookupFailed, true, 1},
  };

  for (const Row& r : rows) {
    const LabelClass& lc = LabelClassNamed(r.cls);
    const ClassInfo& info = ClassNamed(r.cls);
    // Null means the class's real label, not an empty one; the empty label is a case of its own.
    const char16_t* label = r.label ? r.label : lc.realLabel;
    SCOPED_TRACE(std::string(r.cls) + " \"" + U8(label) + "\"" + (r.failLookup ? ", lookup failing" : ""));
    std::unique_ptr<AnyDim> dim = Ready(info);
    const std::string op = std::string("IQxvDSTreeInfo::GetItemID[") + lc.scope + "]";
    // For LookupFailed the tree's code is expected unchanged. That holds for the return value
    // only, as the report expected below carries the class's bad-label code.
    const HRESULT memberHr = r.outcome == Outcome::Found      ? S_OK
                             : r.outcome == Outcome::BadLabel ? lc.badLabel
                                                              : kInjected;
    std::vector<ExpectedReport> lookupReports;
    // The parameter is the label as the caller wrote it. With the Accounts lookup of "Sales"
    // failing, GetMemberID returns kInjected but the report says QXV_E_BAD_ACCOUNT with "Sales".
    if (r.reported) lookupReports.push_back({lc.badLabel, 1, U8(label)});
    // A row without a lookup arms its failure to show that none is made: it cannot fire.
    const QxMemFire fire = r.lookups == 0 ? QxMemFire::MayNot : QxMemFire::Must;

    // The non-COM lookup.
    QxMemResetFaults();
    // Ready has just run Initialize, so reports and faults are cleared first; what is counted and
    // compared below then belongs to this one lookup.
    ClearReports();
    if (r.failLookup) QxMemFailOperation(op, kInjected, 1, 0, fire);
    // An arbitrary value that no row expects. If the method left the out parameter alone, the
    // comparison with r.id would show it, in the failing rows as well.
    LONG id = 12345;
    EXPECT_HR(memberHr, dim->GetMemberID(CWideString(label), &id));
    EXPECT_EQ(id, r.id);
    EXPECT_EQ(QxMemCallCount(op), r.lookups);
    ExpectReports(Reports(), lookupReports, info.file, HandlerId());

    // The script method: a failed lookup becomes IDFromMember's own code, reported once more.
    QxMemResetFaults();
    ClearReports();
    // The reset before the second run also dropped the fault, so it has to be armed again for the
    // script method.
    if (r.failLookup) QxMemFailOperation(op, kInjected, 1, 0, fire);
    TestBstr bstr(label);
    id = 12345;
    // IDFromMember goes through the same lookup, so its expected reports begin with the lookup's
    // and at most gain one of its own.
    std::vector<ExpectedReport> methodReports = lookupReports;
    if (FAILED(memberHr)) {
      methodReports.push_back({QXV_E_IDFROMMEMBER, 1, ""});
      EXPECT_HR(QXV_E_IDFROMMEMBER, dim->IDFromMember(bstr.Get(), &id));
      EXPECT_EQ(id, -1) << "the preset after a failure";
    } else {
      EXPECT_HR(S_OK, dim->IDFromMember(bstr.Get(), &id));
      EXPECT_EQ(id, r.id);
    }
    ExpectReports(Reports(), methodReports, info.file, HandlerId());
  }
}

TEST_F(DimensionFrameTest, ARealMemberWinsOverASpecialLabel) {
  // Builds an application in which some members bear the special labels. The tree is asked first,
  // so "ANYONE" gives scenario 41 and not -3, while for Accounts, where no member is called that,
  // "anyone" still gives -3. The case of the letters differs between members and rows on purpose,
  // as labels match regardless of case.
  CMemAppBuilder b(u"LABELS");
  b.Frequency(1, u"Monthly").Currency(5, u"USD");
  b.Scenario(41, u"Anyone", 1, kMemViewYTD, true);
  b.Year(51, u"2024");
  b.Period(61, u"Jan", 1, 0);
  b.View(1, u"Periodic");
  b.View(9, u"All");
  b.Entity(110, u"[None]", 5);
  b.Entity(111, u"all", 5);
  b.Account(315, u"ALL", kMemAccountRevenue);
  b.Account(316, u"None", kMemAccountRevenue);
  b.Custom(1, 411, u"anyone");
  // The value dimension gets both spellings: "[None]" has ID 0 and "None" has ID 44. The rows
  // below expect 0 for either label, so member 44 is not what "none" resolves to.
  b.Member(kMemDimValue, 0, u"[None]");
  b.Member(kMemDimValue, 44, u"None");
  // Replaces the sample application that SetUp served; Ready picks up the new metadata through
  // MakeEnv.
  Serve(b.Build());

  struct Row {
    const char* cls;
    const char16_t* label;
    LONG id;
  } rows[] = {
      {"Accounts", u"all", 315},   {"Accounts", u"NONE", 316},  {"Accounts", u"anyone", -3},
      {"Scenarios", u"ANYONE", 41}, {"Views", u"ALL", 9},        {"Entities", u"[NONE]", 110},
      {"Entities", u"ALL", 111},    {"Custom", u"Anyone", 411},  {"Custom", u"All", -2},
      {"Values", u"none", 0},       {"Values", u"[None]", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.cls) + " \"" + U8(r.label) + "\"");
    std::unique_ptr<AnyDim> dim = Ready(ClassNamed(r.cls));
    LONG id = 12345;
    EXPECT_HR(S_OK, dim->GetMemberID(CWideString(r.label), &id));
    EXPECT_EQ(id, r.id);
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DimensionFrameTest, ValidationModeSilencesOnlyThePeriodAndYearLookups) {
  // Any mode other than 0 is expected to suppress the report for Periods and Years, as modes 1 and
  // 2 both do. The Accounts and Values rows show that the other lookups report regardless of the
  // mode. The return code and the ID of -1 do not depend on it.
  struct Row {
    const char* cls;
    LONG mode;
    bool reported;
  } rows[] = {
      {"Periods", 0, true}, {"Periods", 1, false}, {"Periods", 2, false}, {"Years", 0, true},
      {"Years", 1, false},  {"Years", 2, false},   {"Accounts", 1, true}, {"Values", 2, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.cls) + " in mode " + std::to_string(r.mode));
    const LabelClass& lc = LabelClassNamed(r.cls);
    std::unique_ptr<AnyDim> dim = Ready(ClassNamed(r.cls));
    dim->ValidationMode() = r.mode;
    // Error information a failing sibling call left on the thread.
    QxComPtr<ICreateErrorInfo> create;
    // A failing COM call can leave an error object on the thread. When the lookup reports nothing,
    // that object would otherwise surface later with an unrelated failure, so the test plants one
    // and checks that the silent path removes it.
    ASSERT_HR(S_OK, CreateErrorInfo(create.Put()));
    QxComPtr<IErrorInfo> pending;
    ASSERT_HR(S_OK, create->QueryInterface(IID_IErrorInfo, pending.PutVoid()));
    ASSERT_HR(S_OK, SetErrorInfo(0, pending.Get()));

    ClearReports();
    QxMemFailOperation(std::string("IQxvDSTreeInfo::GetItemID[") + lc.scope + "]", kInjected);
    LONG id = 12345;
    // The period lookup answers its own code; the others pass the tree's on.
    EXPECT_HR(std::string(r.cls) == "Periods" ? QXV_E_BAD_PERIOD : kInjected,
              dim->GetMemberID(CWideString(lc.realLabel), &id));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Reports().size(), r.reported ? 1u : 0u);
    // Applies to the four silent rows. GetErrorInfo answers S_FALSE when the thread has no error
    // object.
    if (r.mode != 0 && !r.reported) {
      IErrorInfo* left = nullptr;
      EXPECT_HR(S_FALSE, GetErrorInfo(0, &left)) << "the pending error information is discarded";
      if (left) left->Release();
    }
    // Clears whatever a reporting row left on the thread, so that the next row and later tests
    // start without pending error information.
    SetErrorInfo(0, nullptr);
  }
}

TEST_F(DimensionFrameTest, MemberFromIDGivesTheLabelOrTwoReports) {
  for (const LabelClass& lc : kLabelClasses) {
    SCOPED_TRACE(lc.name);
    const ClassInfo& info = ClassNamed(lc.name);
    std::unique_ptr<AnyDim> dim = Ready(info);
    // The round trip of the lookup test: the class's known ID has to give back the label exactly
    // as the application spells it.
    BSTR label = nullptr;
    EXPECT_HR(S_OK, dim->MemberFromID(lc.realID, &label));
    EXPECT_EQ(TakeText(label), U8(lc.realLabel));

    ClearReports();
    // A non-null junk pointer. The method has to overwrite it with null on failure without reading
    // or freeing it, as an out parameter's incoming value means nothing.
    label = reinterpret_cast<BSTR>(1);
    EXPECT_HR(QXV_E_MEMBERFROMID, dim->MemberFromID(987654, &label));
    EXPECT_EQ(label, nullptr);
    // The tree's own code (passed on), then the method's.
    ExpectReports(Reports(), {{E_INVALIDARG, 0, ""}, {QXV_E_MEMBERFROMID, 1, ""}}, info.file, HandlerId());

    ClearReports();
    label = reinterpret_cast<BSTR>(1);
    // The inner method alone passes the tree's E_INVALIDARG on and makes one report. This shows
    // that the second report above comes from the script method around it.
    EXPECT_HR(E_INVALIDARG, dim->GetMemberLabel(987654, &label));
    EXPECT_EQ(label, nullptr);
    EXPECT_EQ(Reports().size(), 1u);
    // A null out pointer is refused with E_POINTER even where the ID or label is valid; for
    // IDFromMember that holds with a null label as well.
    EXPECT_HR(E_POINTER, dim->GetMemberLabel(lc.realID, nullptr));
    EXPECT_HR(E_POINTER, dim->GetMemberID(CWideString(lc.realLabel), nullptr));
    EXPECT_HR(E_POINTER, dim->IDFromMember(nullptr, nullptr));
    EXPECT_HR(E_POINTER, dim->MemberFromID(lc.realID, nullptr));
  }
}

TEST_F(DimensionFrameTest, TheFourCustomInstancesAnswerForTheirOwnDimension) {
  const Env env = MakeEnv();
  struct Row {
    // The dimension number given to Initialize: 8 to 11 select Custom1 to Custom4, and each row
    // names a member of that dimension.
    LONG dim;
    const char16_t* label;
    LONG id;
  } rows[] = {{8, u"Widgets", kWidgets}, {9, u"Opening", kOpening}, {10, u"Channel1", kChannel1},
              {11, u"Region1", kRegion1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dim);
    // Created directly and not through the class table, whose Custom entry always initialises with
    // dimension 8.
    auto custom = QxvMakeObject<CQxvRulesOMCustom>();
    ASSERT_HR(S_OK, custom->Initialize(env.metadata, env.rules, r.dim, env.memberList, env.security));
    EXPECT_EQ(custom->m_lDimID, r.dim);
    LONG id = -1;
    EXPECT_HR(S_OK, custom->GetMemberID(CWideString(r.label), &id));
    EXPECT_EQ(id, r.id);
    // A label of another custom dimension has to fail, which shows that the object took the right
    // tree. Dimension 8 is asked for "Opening" from dimension 9, the others for "Widgets" from
    // dimension 8.
    EXPECT_HR(QXV_E_BAD_CUSTOM, custom->GetMemberID(CWideString(r.dim == 8 ? u"Opening" : u"Widgets"), &id));
  }
  auto custom = QxvMakeObject<CQxvRulesOMCustom>();
  ClearReports();
  // 7 lies just below the accepted range. The refusal is reported once, and the dimension field
  // keeps its unset value of -1, so a rejected number is not left in the object.
  EXPECT_HR(QXV_E_UNEXPECTED, custom->Initialize(env.metadata, env.rules, 7, env.memberList, env.security));
  EXPECT_EQ(custom->m_lDimID, -1);
  EXPECT_FALSE(custom->m_bInitialized);
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(DimensionFrameTest, TheMethodShapeReportsEveryFailureAndResetsTheOutValue) {
  // A real, initialised Accounts object supplies the lock and the error handler, while the bodies
  // below stand in for a script method's work. That tests the shared wrapper QxvRunScriptMethod
  // apart from any one method.
  auto accounts = QxvMakeObject<CQxvRulesOMAccounts>();
  const Env env = MakeEnv();
  ASSERT_HR(S_OK, accounts->Initialize(env.metadata, env.rules, env.memberList, env.security));
  accounts->m_pIUnkErrorHandler = m_server->ErrorHandler();
  CQxvRulesOMAccounts& self = *accounts.Get();
  struct Row {
    const char* name;
    std::function<void(HRESULT&)> body;
    HRESULT hr;
    std::vector<ExpectedReport> reports;
  } rows[] = {
      {"a raised code", [](HRESULT&) { QX_RAISE(QXV_E_UD1, u"p"); }, QXV_E_UD1, {{QXV_E_UD1, 1, "p"}}},
      {"a passed-on code", [](HRESULT&) { QX_PASS_ON(kInjected); }, kInjected, {{kInjected, 0, ""}}},
      // No dimension-object method absorbs a thrown integer: it is an unexpected failure.
      {"a thrown integer", [](HRESULT&) { throw LONG(0); }, QXV_E_UNEXPECTED, {{QXV_E_UNEXPECTED, 1, ""}}},
      {"a thrown integer with a failure in hand",
       [](HRESULT& hr) {
         // The body writes the wrapper's own HRESULT before throwing. The caller then gets this
         // first failure, kInjected, although the report names the thrown integer as
         // QXV_E_UNEXPECTED. Without a failure in hand, even a thrown 0 turns into
         // QXV_E_UNEXPECTED and is not taken as success.
         hr = kInjected;
         throw LONG(7);
       },
       kInjected, {{QXV_E_UNEXPECTED, 1, ""}}},
      {"anything else", [](HRESULT&) { throw std::runtime_error("x"); }, QXV_E_UNEXPECTED, {{QXV_E_UNEXPECTED, 1, ""}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearReports();
    BSTR out = reinterpret_cast<BSTR>(1);
    // The catch ladder is expanded here, so reports name this test file and not the Accounts
    // source. BSTR{} is the value that the out parameter is reset to after a failure.
    HRESULT hr = QxvRunScriptMethod(self, QX_CATCH_LADDER(), &out, BSTR{}, [&](HRESULT& h) {
      // Every body fails after this allocation, so the wrapper has a finished text to free and not
      // just a null to leave in place.
      out = SysAllocString(u"partial");
      r.body(h);
    });
    EXPECT_HR(r.hr, hr);
    EXPECT_EQ(out, nullptr) << "a text already made is freed";
    ExpectReports(Reports(), r.reports, "DimensionFrameTests.cpp", HandlerId());
    // The method's lock has to be released on the exception path too; a lock still held would
    // block other threads from the object.
    EXPECT_FALSE(self.m_cs.IsHeldByCurrentThread());
  }
}

// ---- the counts -------------------------------------------------------------------

TEST_F(DimensionFrameTest, CountsResolveTheirLabelAndAskTheTree) {
  // The whole-dimension counts are taken from the tree itself, with -1 as the member. The rows for
  // "ALL" compare with these and not with fixed numbers, so they survive a change to the sample
  // entities.
  IQxvDSTreeInfo* entityTree = Tree(&IQxvDSMetadata::GetEntities);
  LONG topChildren = -1, allBase = -1, allDescendants = -1;
  ASSERT_HR(S_OK, entityTree->GetNumChildren(-1, &topChildren));
  ASSERT_HR(S_OK, entityTree->GetNumBase(-1, 0, &allBase));
  ASSERT_HR(S_OK, entityTree->GetNumDescendants(-1, &allDescendants));

  struct Row {
    const char* cls;
    QxvCount which;
    const char16_t* label;
    // The current member, which matters only for the empty label. With kWest set, "" counts the 2
    // children of West while "all" still counts the top level. With -1, no current member, ""
    // counts the whole dimension as well.
    LONG current;
    const char* failOp;  // a tree operation that fails, or null
    LONG count;
    HRESULT hr;
    std::vector<ExpectedReport> reports;
  };
  // The failing rows differ by method. A failed GetItemID becomes the class's bad-label code here,
  // where GetMemberID would pass the tree's code on. A failed GetNumChildren is replaced by
  // QXV_E_NUMCHILD with flags 1, while failures of GetNumBase and GetNumDescendants come through
  // as kInjected with flags 0.
  const Row rows[] = {
      {"Entities", QxvCount::Children, u"Group", -1, nullptr, 3, S_OK, {}},
      {"Entities", QxvCount::Base, u"Group", -1, nullptr, 4, S_OK, {}},
      {"Entities", QxvCount::Descendants, u"Group", -1, nullptr, 5, S_OK, {}},
      // The empty label is the current member; "ALL" is the whole dimension.
      {"Entities", QxvCount::Children, u"", kWest, nullptr, 2, S_OK, {}},
      {"Entities", QxvCount::Children, u"", -1, nullptr, topChildren, S_OK, {}},
      {"Entities", QxvCount::Children, u"all", kWest, nullptr, topChildren, S_OK, {}},
      {"Entities", QxvCount::Base, u"ALL", kWest, nullptr, allBase, S_OK, {}},
      {"Entities", QxvCount::Descendants, u"All", kWest, nullptr, allDescendants, S_OK, {}},
      // The other special labels of GetMemberID are not special here.
      {"Entities", QxvCount::Children, u"NONE", -1, nullptr, 0, QXV_E_BAD_ENTITY, {{QXV_E_BAD_ENTITY, 1, "NONE"}}},
      {"Accounts", QxvCount::Children, u"NONE", -1, nullptr, 0, QXV_E_BAD_ACCOUNT, {{QXV_E_BAD_ACCOUNT, 1, "NONE"}}},
      {"Custom", QxvCount::Base, u"anyone", -1, nullptr, 0, QXV_E_BAD_CUSTOM, {{QXV_E_BAD_CUSTOM, 1, "anyone"}}},
      {"Accounts", QxvCount::Children, u"GrossMargin", -1, nullptr, 2, S_OK, {}},
      {"Custom", QxvCount::Children, u"TotalProducts", -1, nullptr, 2, S_OK, {}},
      // Failing tree calls.
      {"Entities", QxvCount::Children, u"Group", -1, "IQxvDSTreeInfo::GetItemID[Entity]", 0, QXV_E_BAD_ENTITY,
       {{QXV_E_BAD_ENTITY, 1, "Group"}}},
      {"Entities", QxvCount::Children, u"Group", -1, "IQxvDSTreeInfo::GetNumChildren[Entity]", 0, QXV_E_NUMCHILD,
       {{QXV_E_NUMCHILD, 1, ""}}},
      {"Accounts", QxvCount::Base, u"GrossMargin", -1, "IQxvDSTreeInfo::GetNumBase[Account]", 0, kInjected,
       {{kInjected, 0, ""}}},
      {"Custom", QxvCount::Descendants, u"", kTotalProducts, "IQxvDSTreeInfo::GetNumDescendants[Custom1]", 0,
       kInjected, {{kInjected, 0, ""}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.cls) + " " + std::to_string(static_cast<int>(r.which)) + " \"" + U8(r.label) + "\"" +
                 (r.failOp ? std::string(", ") + r.failOp + " failing" : std::string()));
    const ClassInfo& info = ClassNamed(r.cls);
    std::unique_ptr<AnyDim> dim = Ready(info);
    // Written to every member field the class has, since classes name theirs differently and the
    // counts have to find the current one among them.
    for (LONG* field : dim->MemberFields()) *field = r.current;
    QxMemResetFaults();
    ClearReports();
    // Armed only after Ready, so that the fault hits the count's own tree call and not one made
    // during Initialize.
    if (r.failOp) QxMemFailOperation(r.failOp, kInjected);
    LONG count = 12345;
    EXPECT_HR(r.hr, dim->Count(r.which, CWideString(r.label), &count));
    EXPECT_EQ(count, r.count);
    ExpectReports(Reports(), r.reports, info.file, HandlerId());
  }
}

TEST_F(DimensionFrameTest, CountsRefuseANullCountAndAnObjectNotInitialised) {
  for (const char* cls : {"Accounts", "Custom", "Entities"}) {
    SCOPED_TRACE(cls);
    // Made but never initialised. The count is still written, as 0, so a caller that ignores the
    // E_UNEXPECTED does not go on with a random number. The null check comes first: a null pointer
    // gives E_POINTER even on this object.
    std::unique_ptr<AnyDim> fresh = ClassNamed(cls).make();
    for (QxvCount which : {QxvCount::Children, QxvCount::Base, QxvCount::Descendants}) {
      LONG count = 12345;
      EXPECT_HR(E_UNEXPECTED, fresh->Count(which, CWideString(u""), &count));
      EXPECT_EQ(count, 0);
      EXPECT_HR(E_POINTER, fresh->Count(which, CWideString(u""), nullptr));
    }
    std::unique_ptr<AnyDim> ready = Ready(ClassNamed(cls));
    EXPECT_HR(E_POINTER, ready->Count(QxvCount::Children, CWideString(u"ALL"), nullptr));
  }
  // Refusals of a null pointer or of an uninitialised object are plain return codes, and no error
  // handler hears of them.
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DimensionFrameTest, TheLabelRuleTakesTheCurrentMemberOrRaisesTheMethodsCode) {
  // QxvMemberOfLabel is the shared rule by which script methods read an optional label: empty
  // means the current member, anything else is looked up. The third argument is the calling
  // method's own code, to be raised when the lookup fails.
  auto accounts = QxvMakeObject<CQxvRulesOMAccounts>();
  const Env env = MakeEnv();
  ASSERT_HR(S_OK, accounts->Initialize(env.metadata, env.rules, env.memberList, env.security));
  accounts->m_pIUnkErrorHandler = m_server->ErrorHandler();
  accounts->m_lCurrentMemberID = kCOGS;
  TestBstr empty(u""), sales(u"Sales"), bad(u"NoSuchAccount");
  EXPECT_EQ(QxvMemberOfLabel(*accounts.Get(), empty.Get(), QXV_E_ISICP, u"X.cpp"), kCOGS);
  // In Automation a null BSTR is equivalent to an empty string, so both have to give the current
  // member.
  EXPECT_EQ(QxvMemberOfLabel(*accounts.Get(), nullptr, QXV_E_ISICP, u"X.cpp"), kCOGS);
  EXPECT_EQ(QxvMemberOfLabel(*accounts.Get(), sales.Get(), QXV_E_ISICP, u"X.cpp"), kSales);
  // A failure arrives as an exception and not as a return value, so the calling method's catch
  // ladder can report it. Nothing catches it on the way here, which is why only the lookup's
  // report, with the label and the Accounts file, is expected afterwards.
  try {
    QxvMemberOfLabel(*accounts.Get(), bad.Get(), QXV_E_ISICP, u"X.cpp");
    // Without this line a call that returned normally would skip the handler and the test would
    // pass.
    ADD_FAILURE() << "no exception";
  } catch (const CQMRException& e) {
    EXPECT_HR(QXV_E_ISICP, e.m_hr);
    EXPECT_EQ(e.m_lFlag1, 1);
    EXPECT_EQ(U8(e.Param()), "");
  }
  ExpectReports(Reports(), {{QXV_E_BAD_ACCOUNT, 1, "NoSuchAccount"}}, "CQxvRulesOMAccounts.cpp", HandlerId());
}

// ---- the current member -----------------------------------------------------------

TEST_F(DimensionFrameTest, IDAndMemberGiveTheCurrentMember) {
  struct Row {
    const char* cls;
    const char* scope;
    LONG current;
    const char* label;
  } rows[] = {
      {"Scenarios", "Scenario", kBudget, "Budget"}, {"Years", "Year", k2026, "2026"},
      {"Periods", "Period", kQ1, "Q1"},             {"Entities", "Entity", kFrance, "France"},
      {"Values", "Value", 3, "[Proportion]"},       {"Views", "View", kMemViewPeriodic, "Periodic"},
  };
  // Collects the source lines at which the six classes report a failed allocation of the empty
  // text.
  std::set<LONG> emptyTextLines;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.cls);
    const ClassInfo& info = ClassNamed(r.cls);
    std::unique_ptr<AnyDim> dim = Ready(info);
    ASSERT_TRUE(dim->HasMember());
    // No member yet: an allocated empty text.
    BSTR text = nullptr;
    EXPECT_HR(S_OK, dim->Member(&text));
    // Null and empty text look the same to a script, so the pointer is checked before the content:
    // an allocated string is required.
    EXPECT_NE(text, nullptr);
    EXPECT_EQ(TakeText(text), "");
    // One that cannot be made: reported at the line of the class's own method.
    ClearReports();
    // The fault is set just before the call and cleared right after it, so the test's own
    // allocations are not hit.
    QxTestInjectFault(QxFault::Allocation, 0);
    EXPECT_HR(E_OUTOFMEMORY, dim->Member(&text));
    QxTestClearFaults();
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(U8(Reports()[0].file), info.file);
    emptyTextLines.insert(Reports()[0].line);

    // The first index picks the first member field's address and the second writes through it. The
    // vector is a temporary, but the address points into the object and stays valid.
    dim->MemberFields()[0][0] = r.current;
    EXPECT_HR(S_OK, dim->Member(&text));
    EXPECT_EQ(TakeText(text), r.label);

    ClearReports();
    QxMemFailOperation(std::string("IQxvDSTreeInfo::GetItemLabel[") + r.scope + "]", kInjected);
    text = reinterpret_cast<BSTR>(1);
    // One report only, with Member's own code. MemberFromID, by contrast, reports the tree's code
    // first and its own after it.
    EXPECT_HR(QXV_E_MEMBER, dim->Member(&text));
    EXPECT_EQ(text, nullptr);
    ExpectReports(Reports(), {{QXV_E_MEMBER, 1, ""}}, info.file, HandlerId());
    EXPECT_HR(E_POINTER, dim->Member(nullptr));
  }
  // If one shared helper made the report, all six lines would be equal and the set would hold a
  // single entry. More than one is enough as proof, because lines in different files may coincide
  // by chance.
  EXPECT_GT(emptyTextLines.size(), 1u) << "each class's line, not one of the helper that makes the text";

  // ID: no metadata call, -1 while none is set.
  auto entities = QxvMakeObject<CQxvRulesOMEntities>();
  // Starts at 0 so that the -1 written along with E_UNEXPECTED can be seen. After Initialize the
  // same -1 comes with S_OK and means that no member is current.
  LONG id = 0;
  EXPECT_HR(E_UNEXPECTED, entities->ID(&id));
  EXPECT_EQ(id, -1);
  const Env env = MakeEnv();
  ASSERT_HR(S_OK, entities->Initialize(env.metadata, env.rules, env.memberList, env.security));
  EXPECT_HR(S_OK, entities->ID(&id));
  EXPECT_EQ(id, -1);
  entities->m_lCurrentMemberID = kEast;
  // Clears the call counts, so that the zero expected below speaks for the ID call alone and not
  // for what Initialize did.
  QxMemResetFaults();
  EXPECT_HR(S_OK, entities->ID(&id));
  EXPECT_EQ(id, kEast);
  EXPECT_EQ(QxMemCallCount("IQxvDSTreeInfo::GetItemLabel"), 0u);
  EXPECT_HR(E_POINTER, entities->ID(nullptr));
}

TEST_F(DimensionFrameTest, ScriptsReachTheMethodsByName) {
  std::unique_ptr<AnyDim> accounts = Ready(ClassNamed("Accounts"));
  // Lower case on purpose: script languages ignore case, so the lookup has to find IDFromMember by
  // this spelling. The array is writable because GetIDsOfNames takes non-const strings.
  OLECHAR name[] = u"idfrommember";
  LPOLESTR names[] = {name};
  DISPID dispid = 0;
  ASSERT_HR(S_OK, accounts->Dispatch()->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid));
  EXPECT_EQ(dispid, 1);

  // Makes a late-bound call the way a script engine does. The caller keeps ownership of the
  // argument, so the string is freed with VariantClear after Invoke returns, whether or not the
  // call succeeded.
  auto invoke = [&](const char16_t* label, VARIANT* result, EXCEPINFO* info) {
    VARIANT arg;
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(label);
    DISPPARAMS params{&arg, nullptr, 1, 0};
    HRESULT hr = accounts->Dispatch()->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, result, info, nullptr);
    VariantClear(&arg);
    return hr;
  };
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO info{};
  EXPECT_HR(S_OK, invoke(u"Sales", &result, &info));
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, kSales);
  // Through IDispatch a failed lookup shows IDFromMember's code in scode; the lookup's own
  // QXV_E_BAD_ACCOUNT is visible to the error handler only.
  EXPECT_HR(DISP_E_EXCEPTION, invoke(u"NoSuchAccount", &result, &info));
  EXPECT_HR(QXV_E_IDFROMMEMBER, info.scode);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
}

// ---- Initialize, Uninitialize, InterfaceSupportsErrorInfo ---------------------------

TEST_F(DimensionFrameTest, InitializeFailuresLeaveTheObjectUninitialised) {
  // One way in which Initialize can fail: arm sets a single fault, and the code and the report are
  // what it has to lead to.
  struct Failure {
    std::string what;
    std::function<void()> arm;
    HRESULT hr;
    ExpectedReport report;
  };
  for (const ClassInfo& c : TwelveClasses()) {
    std::vector<Failure> failures;
    for (const char* op : c.getters) {
      // A failing getter has its code passed on with flags 0. One that claims success but gives
      // null, as on the next line, has no code worth passing on and becomes QXV_E_UNEXPECTED with
      // flags 1.
      failures.push_back({std::string(op) + " fails", [op] { QxMemFailOperation(op, kInjected); }, kInjected,
                          {kInjected, 0, ""}});
      failures.push_back({std::string(op) + " answers null", [op] { QxMemFailOperation(op, S_OK); },
                          QXV_E_UNEXPECTED, {QXV_E_UNEXPECTED, 1, ""}});
    }
    for (const auto& [iid, name] : c.queries) {
      const IID* i = iid;
      // A refused query keeps E_NOINTERFACE and names nothing. A query that succeeds with null
      // becomes QXV_E_NOINTERFACE and adds the interface's name, so the two cases can be told
      // apart in a report.
      failures.push_back({std::string(name) + " refused", [i] { QxMemFailQueryInterface(*i, E_NOINTERFACE); },
                          E_NOINTERFACE, {E_NOINTERFACE, 1, ""}});
      failures.push_back({std::string(name) + " null", [i] { QxMemFailQueryInterface(*i, S_OK); },
                          QXV_E_NOINTERFACE, {QXV_E_NOINTERFACE, 1, name}});
    }
    for (const Failure& f : failures) {
      SCOPED_TRACE(std::string(c.name) + ": " + f.what);
      std::unique_ptr<AnyDim> dim = c.make();
      // Counted after the object is made and before Initialize, so any rise afterwards is a
      // reference that the failed Initialize kept.
      const long live = QxMemLiveObjects();
      QxMemResetFaults();
      ClearReports();
      f.arm();
      EXPECT_HR(f.hr, dim->Initialize(MakeEnv()));
      // The fault is disarmed before the checks, so the E_UNEXPECTED answers below come from the
      // object's state and not from the fault.
      QxMemResetFaults();
      EXPECT_FALSE(dim->Initialized());
      EXPECT_EQ(QxMemLiveObjects(), live) << "everything acquired before the failure is released";
      ExpectReports(Reports(), {f.report}, c.file, -1);
      // A half-finished Initialize must not leave a usable object: each script method has to
      // refuse as if Initialize had never run.
      ExpectEveryScriptMethodAnswers(*dim, E_UNEXPECTED);
      if (dim->HasLabels()) {
        LONG id = 0;
        EXPECT_HR(E_UNEXPECTED, dim->GetMemberID(CWideString(u"x"), &id));
        EXPECT_EQ(id, -1);
      }
    }
    // A null metadata pointer is refused before anything else.
    std::unique_ptr<AnyDim> dim = c.make();
    Env env = MakeEnv();
    // Caller's mistakes of this kind give E_POINTER without a report, in contrast to the failures
    // above, which each make one.
    env.metadata = nullptr;
    ClearReports();
    EXPECT_HR(E_POINTER, dim->Initialize(env)) << c.name;
    EXPECT_TRUE(Reports().empty());
  }
}

TEST_F(DimensionFrameTest, ARulesObjectWithoutTheRulesInterfacesIsRefused) {
  for (const ClassInfo& c : TwelveClasses()) {
    if (c.rulesFlags < 0) continue;
    SCOPED_TRACE(c.name);
    // Answers none of the rules interfaces and counts its references. It lives on the stack, so a
    // reference kept by the dimension object would soon dangle; the count has to be back at 0
    // after the refusal.
    CountingDispatch notRules;
    std::unique_ptr<AnyDim> dim = c.make();
    Env env = MakeEnv();
    env.rules = &notRules;
    ClearReports();
    EXPECT_HR(E_NOINTERFACE, dim->Initialize(env));
    EXPECT_FALSE(dim->Initialized());
    ExpectReports(Reports(), {{E_NOINTERFACE, c.rulesFlags, ""}}, c.file, -1);
    EXPECT_EQ(notRules.refs, 0);
    // A missing rules object is told apart from a wrong one: null gives E_POINTER, an object
    // without the interfaces E_NOINTERFACE.
    env.rules = nullptr;
    EXPECT_HR(E_POINTER, dim->Initialize(env));
  }
}

TEST_F(DimensionFrameTest, InterfaceSupportsErrorInfoForTheOwnInterfaceOnly) {
  for (const ClassInfo& c : TwelveClasses()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AnyDim> dim = c.make();
    QxComPtr<ISupportErrorInfo> support;
    ASSERT_HR(S_OK, dim->Unknown()->QueryInterface(IID_ISupportErrorInfo, support.PutVoid()));
    // Only the class's own dual interface is claimed. IDispatch is declined although the object
    // implements it, as is the rules object's interface.
    EXPECT_HR(S_OK, support->InterfaceSupportsErrorInfo(dim->Iid()));
    EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IDispatch));
    EXPECT_HR(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IQxvDSRulesOM));
    QxComPtr<IDispatch> dispatch;
    ASSERT_HR(S_OK, dim->Unknown()->QueryInterface(IID_IDispatch, dispatch.PutVoid()));
    // Both pointers have to lead to the same address, so that the object has one dispatch identity
    // however a script came by it.
    EXPECT_EQ(static_cast<IUnknown*>(dispatch.Get()), dim->Unknown());
  }
}

TEST_F(DimensionFrameTest, AnObjectHeldPastTheResetAnswersEUnexpected) {
  for (const ClassInfo& c : TwelveClasses()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AnyDim> dim = c.make();
    const long live = QxMemLiveObjects();
    {
      // Destroyed at the closing brace, while dim lives on. The object holds its rules pointers
      // without a reference, so Uninitialize has to clear them inside this block; later they would
      // point to freed memory.
      auto owner = QxvMakeObject<CQxvDSRulesOM>();  // the rules object that owns the dimension object
      Env env = MakeEnv();
      env.rules = static_cast<IQxvDSRulesOM*>(owner.Get());
      ASSERT_HR(S_OK, dim->Initialize(env));
      EXPECT_TRUE(dim->Initialized());
      // What the rules object writes while it runs.
      dim->ErrorHandler() = m_server->ErrorHandler();
      dim->ValidationMode() = 2;
      // Values unlike the reset ones, 2 for the mode and 5 for the members, make it visible which
      // fields Uninitialize restores.
      for (LONG* field : dim->MemberFields()) *field = 5;
      // Its reset, then it goes away; a script still holds the dimension object.
      dim->Uninitialize();
    }
    EXPECT_FALSE(dim->Initialized());
    EXPECT_EQ(dim->ErrorHandler(), nullptr);
    EXPECT_EQ(dim->ValidationMode(), 0);
    // The scenario object keeps its current scenario until the next InitMembers.
    const LONG kept = c.name == std::string("Scenarios") ? 5 : -1;
    // The field addresses point into the dimension object itself and not into the rules object, so
    // they can still be read after the owner has gone.
    for (LONG* field : dim->MemberFields()) EXPECT_EQ(*field, kept);
    for (const void* weak : dim->WeakPointers()) EXPECT_EQ(weak, nullptr);
    EXPECT_EQ(QxMemLiveObjects(), live) << "every sibling interface released";

    ClearReports();
    ExpectEveryScriptMethodAnswers(*dim, E_UNEXPECTED);
    if (dim->HasLabels()) {
      LONG id = 0;
      BSTR label = reinterpret_cast<BSTR>(1);
      // An empty label would normally be a valid special label in most of these classes. The
      // refusal shows that the initialised check comes before any label is interpreted.
      EXPECT_HR(E_UNEXPECTED, dim->GetMemberID(CWideString(u""), &id));
      EXPECT_HR(E_UNEXPECTED, dim->GetMemberLabel(1, &label));
      EXPECT_EQ(label, nullptr);
      TestBstr sales(u"Sales");
      EXPECT_HR(E_UNEXPECTED, dim->IDFromMember(sales.Get(), &id));
      EXPECT_EQ(id, -1);
    }
    if (dim->HasCounts()) {
      LONG count = 1;
      EXPECT_HR(E_UNEXPECTED, dim->Count(QxvCount::Children, CWideString(u""), &count));
      EXPECT_EQ(count, 0);
    }
    // Answers after the reset are not reported: the handler was cleared, and a script that holds
    // on to an old object gets just the code.
    EXPECT_TRUE(Reports().empty());

    // A later Initialize acquires everything anew, with no handler.
    ASSERT_HR(S_OK, dim->Initialize(MakeEnv()));
    // Initialize does not bring the handler back, so whoever initialises the object again has to
    // set it anew. The scenario object's 5 outlasts this second Initialize as well, as the loop
    // below checks.
    EXPECT_EQ(dim->ErrorHandler(), nullptr);
    for (LONG* field : dim->MemberFields()) EXPECT_EQ(*field, kept);
  }
}

}  // namespace
