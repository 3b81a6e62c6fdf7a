// ServicesTests.cpp - security, system information, eliminations, calculation status, the member-list
// service and the server.
#include "MemTestHelpers.h"
#include "QxFailingNew.h"

using namespace qx_sample;
using Ids = std::vector<LONG>;

// Exercises the service objects the server hands out: that each answers its interface, and what
// security, system information, eliminations and the member-list service reply. Some calls go
// through CallSlot with a slot number instead of the method's name, which also ties the method to
// its place in the interface. Effects are then read back from the model through App(), or lists
// are put into the model first and read through the service. The last test repeats its calls with
// one allocation failing at a time.
TEST_F(MemSampleTest, ServerHandsOutTheEightComponentsOfInitialize) {
  const struct {
    const char* name;
    IUnknown* unk;
    IID iid;
  } rows[] = {
      {"metadata", m_server->Metadata(), IID_IQxvDSMetadata},
      {"data", m_server->Data(), IID_IQxvDSData2},
      {"calculation status", m_server->CalcStatus(), IID_IQxvDSCalcStatus},
      {"system information", m_server->SystemInfo(), IID_IQxvDSSystemInfo},
      {"SQL", m_server->SQL(), IID_IQxvDSSQL},
      {"organisation by period", m_server->OrgByPeriod(), IID_IQxvDSOrgByPeriod},
      {"security", m_server->Security(), IID_IQxxDSSecurity},
      {"member list", m_server->MemberList(), IID_IQxvDSRulesOMEvents},
      {"error handler", m_server->ErrorHandler(), IID_IQMRErrorHandler},
      {"eliminations", m_server->PElims(), IID_IQxvDSPElims},
  };
  for (const auto& r : rows) {
    // A null pointer ends the test, as the next step calls through it.
    ASSERT_NE(r.unk, nullptr) << r.name;
    QxComPtr<IUnknown> itf;
    EXPECT_HR(S_OK, r.unk->QueryInterface(r.iid, itf.PutVoid())) << r.name;
  }
  BSTR name = m_server->NewAppName();
  EXPECT_EQ(TakeText(&name), "SAMPLEAPP");
}

TEST_F(MemSampleTest, SecurityAndSystemInformation) {
  auto security = Query<IQxxDSSecurity>(m_server->Security());
  BSTR text = nullptr;
  EXPECT_HR(S_OK, security->GetSecurityClassLabel(kActualSecurityClass, &text));
  EXPECT_EQ(TakeText(&text), "ActualData");
  // An ID of no class is refused, and the output must be null afterwards so that a caller does not
  // free or read an old string.
  EXPECT_HR(E_INVALIDARG, security->GetSecurityClassLabel(-1, &text));
  EXPECT_EQ(text, nullptr);

  auto info = Query<IQxvDSSystemInfo>(m_server->SystemInfo());
  // The arguments are spelled as LONG because a call by slot has no declaration to convert them; a
  // plain literal would go as int.
  EXPECT_HR(S_OK, CallSlot(info.Get(), 15, LONG{1033}, LONG{4304}, LONG{0}, &text));  // GetResourceString
  EXPECT_EQ(TakeText(&text), "Line %d, Warning: %s");
  // No text has the number 1, so the call fails instead of answering an empty string.
  EXPECT_HR(E_INVALIDARG, info->GetResourceString(1033, 1, 0, &text));
  // A language with texts of its own; where it has none, the shared text.
  EXPECT_HR(S_OK, info->GetResourceString(1031, 4304, 0, &text));
  EXPECT_EQ(TakeText(&text), "Zeile %d, Warnung: %s");
  EXPECT_HR(S_OK, info->GetResourceString(1031, 4600, 0, &text));
  EXPECT_EQ(TakeText(&text), "The argument is not a quoted text; it was not checked.");
  // The description left by the failing call wins over the default text.
  TestBstr pending(u"no such member"), fallback(u"An error has occurred in Calvora.");
  VARIANT description, details;
  EXPECT_HR(S_OK, info->GetErrorDescription(1033, E_FAIL, pending.Get(), fallback.Get(), &description, &details));
  // Has to hold before bstrVal is read, since that is one member of the variant's union.
  ASSERT_EQ(description.vt, VT_BSTR);
  EXPECT_EQ(TakeText(&description.bstrVal), "no such member");
  EXPECT_EQ(details.vt, VT_EMPTY);
  // Else the code's own description, and for a code it does not know the default text.
  EXPECT_HR(S_OK, info->GetErrorDescription(1033, QXV_E_BAD_ACCOUNT, nullptr, fallback.Get(), &description, &details));
  EXPECT_EQ(TakeText(&description.bstrVal), "Account label not in the dimension, or the account is missing or open.");
  // Asked in language 1031, but the answer is the shared English text: the fallback between
  // languages applies to error codes too, and comes before the caller's default text.
  EXPECT_HR(S_OK, info->GetErrorDescription(1031, E_NOTIMPL, nullptr, fallback.Get(), &description, &details));
  EXPECT_EQ(TakeText(&description.bstrVal), "The function is not available yet.");
  EXPECT_HR(S_OK, info->GetErrorDescription(1033, QxHr(0x80049999), nullptr, fallback.Get(), &description, &details));
  EXPECT_EQ(TakeText(&description.bstrVal), "An error has occurred in Calvora.");
}

// Sends one elimination through the interface and finds it in the model. The second argument
// arrives as the destination entity, the fourth as the partner, and the amount keeps its sign.
TEST_F(MemSampleTest, EliminationsReachTheModel) {
  auto elims = Query<IQxvDSPElims>(m_server->PElims());
  EXPECT_HR(S_OK, CallSlot(elims.Get(), 7, LONG{kWest}, LONG{kGermany}, LONG{kICReceivables}, LONG{kFrance}, LONG{0},
                           LONG{0}, LONG{0}, LONG{0}, -120.5, LONG{-1}, LONG{0}));
  auto got = App().Eliminations();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].destEntity, kGermany);
  EXPECT_EQ(got[0].icp, kFrance);
  EXPECT_EQ(got[0].amount, -120.5);
}

// Without a member-list script the service answers the application's own
// lists (the sample's come from its script, run through a rules object: see
// the component's tests).
TEST_F(MemSampleTest, MemberListServiceNamesAndEnumeratesTheApplicationsLists) {
  // Members and parents are parallel arrays: East and West each stand below Group.
  App().MemberLists().push_back({kMemDimEntity, 1, u"Regions", {kEast, kWest}, {kGroup, kGroup}});
  // A list may leave its parents empty; enumerating it then answers -1 for each member, so both
  // outputs still have the same length.
  App().MemberLists().push_back({kMemDimAccount, 1, u"PLAccounts", {kSales, kCOGS, kOpEx, kTax}, {}});
  auto lists = Query<IQxvDSRulesOMEvents>(m_server->MemberList());
  ASSERT_TRUE(lists);
  const struct {
    LONG dim;
    const char16_t* name;
    LONG id;
  } names[] = {{kMemDimEntity, u"Regions", kRegionsList},
               {kMemDimEntity, u"REGIONS", kRegionsList},
               {kMemDimAccount, u"PLAccounts", kPLAccountsList},
               {kMemDimAccount, u"Regions", -1},  // a list of another dimension
               {kMemDimEntity, u"NoSuchList", -1}};
  for (const auto& n : names) {
    TestBstr name(n.name);
    // A value no row expects, so an output left unwritten shows up.
    LONG id = 77;
    // An unknown name is no error: the call answers S_OK with -1. The lookup ignores case and
    // stays within the dimension asked for, so "Regions" is not found among the accounts.
    EXPECT_HR(S_OK, CallSlot(lists.Get(), 7, LONG{n.dim}, name.Get(), &id)) << U8(n.name);
    EXPECT_EQ(id, n.id) << U8(n.name);
  }

  VARIANT members, parents;
  EXPECT_HR(S_OK, CallSlot(lists.Get(), 8, LONG{kMemDimEntity}, LONG{kRegionsList}, LONG{kActual}, LONG{k2025},
                           LONG{kJan}, LONG{kEast}, &members, &parents));
  EXPECT_EQ(TakeIds(&members), (Ids{kEast, kWest}));
  EXPECT_EQ(TakeIds(&parents), (Ids{kGroup, kGroup}));
  // The point of view is left at -1 throughout; a fixed list does not depend on it.
  EXPECT_HR(S_OK, lists->EnumMembersInList(kMemDimAccount, kPLAccountsList, -1, -1, -1, -1, &members, &parents));
  EXPECT_EQ(TakeIds(&members), (Ids{kSales, kCOGS, kOpEx, kTax}));
  EXPECT_EQ(TakeIds(&parents), (Ids{-1, -1, -1, -1}));
  // An unknown list ID is an error, unlike an unknown name, and both outputs must be left empty.
  EXPECT_HR(E_INVALIDARG, lists->EnumMembersInList(kMemDimEntity, 99, kActual, k2025, kJan, kEast, &members, &parents));
  EXPECT_EQ(members.vt, VT_EMPTY);
  EXPECT_EQ(parents.vt, VT_EMPTY);
  // The call by slot, the call by name and the refused one: a failing call is counted as well.
  EXPECT_EQ(QxMemCallCount("IQxvDSRulesOMEvents::EnumMembersInList"), 3u);
}

// Each allocation of the member-list service failing in turn: the service
// answers E_OUTOFMEMORY, with its outputs as they were preset.
TEST_F(MemSampleTest, TheMemberListServiceAnswersALackOfMemory) {
  App().MemberLists().push_back({kMemDimAccount, 1, u"PLAccounts", {kSales, kCOGS, kOpEx, kTax}, {}});
  auto lists = Query<IQxvDSRulesOMEvents>(m_server->MemberList());
  ASSERT_TRUE(lists);
  TestBstr name(u"PLAccounts");
  // The number of allocations allowed to succeed before one fails, so 0 fails the first.
  uint64_t arm = 0;
  // Runs until a pass in which no failure fired, which is the one where the call had all the
  // memory it wanted. With two allocations, passes 0 and 1 fail, pass 2 succeeds and arm ends at
  // 3.
  for (bool fired = true; fired; ++arm) {
    SCOPED_TRACE("operator new failing at call " + std::to_string(arm + 1));
    LONG id = 77;
    // Armed directly before the call, after the trace text and the other locals are made, so that
    // only the service's allocations are counted.
    QxTestFailNewAfter(arm);
    const HRESULT hr = lists->GetMemberListIDFromName(kMemDimAccount, name.Get(), &id);
    fired = QxTestNewFailureFired();
    // Disarmed before the expectations, which may allocate themselves, but after the flag has been
    // read.
    QxTestClearNewFaults();
    EXPECT_HR(fired ? E_OUTOFMEMORY : S_OK, hr);
    EXPECT_EQ(id, fired ? -1 : kPLAccountsList);
  }
  // One pass alone leaves arm at 1, which would mean that no failure was ever tried.
  EXPECT_GT(arm, 1u) << "the name is looked up without an allocation";
  // The second method is counted from its own first allocation.
  arm = 0;
  for (bool fired = true; fired; ++arm) {
    SCOPED_TRACE("operator new failing at call " + std::to_string(arm + 1));
    VARIANT members, parents;
    QxTestFailNewAfter(arm);
    const HRESULT hr = lists->EnumMembersInList(kMemDimAccount, kPLAccountsList, -1, -1, -1, -1, &members, &parents);
    fired = QxTestNewFailureFired();
    QxTestClearNewFaults();
    // Neither output may be handed over when only one of them could be built: a failure at any
    // point leaves both empty.
    if (fired) {
      EXPECT_HR(E_OUTOFMEMORY, hr);
      EXPECT_EQ(members.vt, VT_EMPTY);
      EXPECT_EQ(parents.vt, VT_EMPTY);
    } else {
      ASSERT_HR(S_OK, hr);
      EXPECT_EQ(TakeIds(&members), (Ids{kSales, kCOGS, kOpEx, kTax}));
      EXPECT_EQ(TakeIds(&parents), (Ids{-1, -1, -1, -1}));
    }
  }
  EXPECT_GT(arm, 1u) << "the lists are handed out without an allocation";
}
