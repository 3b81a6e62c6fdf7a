// The member-list script: the host's five methods, the script's properties
// and methods through IDispatch as a script engine calls them (list names in
// a script's array variable), their failures and reports, and the in-memory
// member-list service running a member-list script through a rules object.
#include <string>
#include <vector>

#include "DimensionScriptFixture.h"
#include "MemMemberListScript.h"
#include "MemSupport.h"
#include "QxFailingNew.h"
#include "QxScriptCall.h"
#include "RulesOMScriptTest.h"

namespace {

using namespace qx_sample;

constexpr const char* kFile = "CQxvDSMemberListScript.cpp";

// A script's array variable of VARIANTs: what a script engine passes (by
// reference to a VARIANT that holds the array by reference). The dimensions
// and bounds can be chosen to make the shapes a script cannot make.
class ScriptArray {
 public:
  ScriptArray(std::vector<VARIANT> elements, LONG lower = 0, bool twoDimensions = false) {
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(elements.size()), lower}, {1, 0}};
    m_array = SafeArrayCreate(VT_VARIANT, twoDimensions ? 2 : 1, bounds);
    for (size_t i = 0; i < elements.size(); ++i) {
      LONG index[2] = {lower + static_cast<LONG>(i), 0};
      SafeArrayPutElement(m_array, index, &elements[i]);
      VariantClear(&elements[i]);
    }
    VariantInit(&m_variable);
    m_variable.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
    m_variable.pparray = &m_array;
  }
  ~ScriptArray() { SafeArrayDestroy(m_array); }
  ScriptArray(const ScriptArray&) = delete;
  ScriptArray& operator=(const ScriptArray&) = delete;

  VARIANT* Variable() { return &m_variable; }  // passed by reference
  // The same array in a VARIANT by value, a form no script variable has.
  VARIANT ByValue() const {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = m_array;
    return v;
  }

 private:
  SAFEARRAY* m_array = nullptr;
  VARIANT m_variable;
};

VARIANT Empty() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

class MemberListScriptTest : public RulesOMScriptTest {
 protected:
  // The reports since the last call, of the member-list script's file.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const QxMemReport& r : Reports()) {
      EXPECT_EQ(U8(r.file), kFile);
      lines.push_back(QxRep(r.hr, r.flag1, r.flag2, U8(r.param)));
    }
    ClearReports();
    return lines;
  }
  std::vector<std::u16string> Names() {
    QxTestVariant names;
    EXPECT_HR(S_OK, m_rules->GetMemberLists(&names.v));
    std::vector<std::u16string> texts;
    if (names.v.vt == VT_EMPTY) return texts;
    EXPECT_EQ(names.v.vt, VT_ARRAY | VT_BSTR);
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(names.v.parray, 1, &lower);
    SafeArrayGetUBound(names.v.parray, 1, &upper);
    EXPECT_EQ(lower, 1);
    for (LONG i = lower; i <= upper; ++i) {
      BSTR text = nullptr;
      SafeArrayGetElement(names.v.parray, &i, &text);
      texts.push_back(QxMemText(text));
      SysFreeString(text);
    }
    return texts;
  }
  // GetMembersInList: the member IDs and the parent IDs, or "(empty)" for a VT_EMPTY second VARIANT.
  std::pair<std::vector<LONG>, std::vector<LONG>> Members(bool* parentsEmpty = nullptr) {
    QxTestVariant ids, parents;
    EXPECT_HR(S_OK, m_rules->GetMembersInList(&ids.v, &parents.v));
    std::vector<LONG> m, p;
    EXPECT_EQ(ids.v.vt, VT_ARRAY | VT_I4);
    LONG lower = -1;
    if (ids.v.vt & VT_ARRAY) SafeArrayGetLBound(ids.v.parray, 1, &lower);
    EXPECT_EQ(lower, 0);
    EXPECT_TRUE(QxMemReadIds(ids.v, &m));
    EXPECT_TRUE(QxMemReadIds(parents.v, &p));
    if (parentsEmpty) *parentsEmpty = parents.v.vt == VT_EMPTY;
    return {m, p};
  }
  // QX.<name> as a script reads a property.
  HRESULT Property(const char16_t* name, VARIANT* result) {
    QxComPtr<IDispatch> qx;
    EXPECT_HR(S_OK, m_rules->QueryInterface(IID_IDispatch, qx.PutVoid()));
    return QxScriptCall(qx.Get(), name, std::vector<VARIANT>{}, result);
  }
  LONG LongProperty(const char16_t* name) {
    QxTestVariant result;
    EXPECT_HR(S_OK, Property(name, &result.v));
    return result.v.vt == VT_I4 ? result.v.lVal : -99;
  }
  std::string TextProperty(const char16_t* name) {
    QxTestVariant result;
    EXPECT_HR(S_OK, Property(name, &result.v));
    EXPECT_EQ(result.v.vt, VT_BSTR);
    return result.Text();
  }
};

TEST_F(MemberListScriptTest, TheDimensionAndItsName) {
  EXPECT_HR(S_OK, m_rules->SetDimensionID(7));
  EXPECT_EQ(TextProperty(u"Dimension"), "ICP");
  EXPECT_EQ(LongProperty(u"DimensionID"), 7);
  const char* const names[12] = {"Scenario", "Year",    "Period",  "View",    "Entity",  "Value",
                                 "Account",  "ICP",     "Custom1", "Custom2", "Custom3", "Custom4"};
  for (LONG d = 0; d < 12; ++d) {
    ASSERT_HR(S_OK, m_rules->SetDimensionID(d));
    EXPECT_EQ(TextProperty(u"Dimension"), names[d]);
  }
  EXPECT_TRUE(Lines().empty());
  for (LONG bad : {12, -1}) {
    EXPECT_HR(QXV_E_UNEXPECTED, m_rules->SetDimensionID(bad));
    EXPECT_EQ(LongProperty(u"DimensionID"), -1);
    EXPECT_EQ(TextProperty(u"Dimension"), "");
    EXPECT_EQ(Lines(), std::vector<std::string>{QxRep(QXV_E_UNEXPECTED, 1, "")});
  }
}

TEST_F(MemberListScriptTest, TheDynamicPOVKeepsWhatHasALabel) {
  // A year ID without a label and no scenario: -1 and an empty label, without a report.
  EXPECT_HR(S_OK, m_rules->SetMemberListIDAndDynamicPOV(3, -1, 12345, kJan, kWest));
  EXPECT_EQ(LongProperty(u"MemberListID"), 3);
  EXPECT_EQ(LongProperty(u"MemberListScenarioID"), -1);
  EXPECT_EQ(TextProperty(u"MemberListScenario"), "");
  EXPECT_EQ(LongProperty(u"MemberListYearID"), -1);
  EXPECT_EQ(TextProperty(u"MemberListYear"), "");
  EXPECT_EQ(LongProperty(u"MemberListPeriodID"), kJan);
  EXPECT_EQ(TextProperty(u"MemberListPeriod"), "Jan");
  EXPECT_EQ(LongProperty(u"MemberListEntityID"), kWest);
  EXPECT_EQ(TextProperty(u"MemberListEntity"), "West");
  EXPECT_HR(S_OK, m_rules->SetMemberListIDAndDynamicPOV(1, kBudget, k2024, -1, -1));
  EXPECT_EQ(TextProperty(u"MemberListScenario"), "Budget");
  EXPECT_EQ(TextProperty(u"MemberListYear"), "2024");
  EXPECT_EQ(TextProperty(u"MemberListEntity"), "");
  EXPECT_TRUE(Reports().empty());

  // A call that fails half-way (here the copy of Corporate's label) leaves no
  // list and no point of view, not a mix of the old and the new.
  EXPECT_HR(S_OK, m_rules->SetMemberListIDAndDynamicPOV(3, kBudget, k2024, kJan, kWest));
  QxTestFailNextNew(18);
  EXPECT_TRUE(FAILED(m_rules->SetMemberListIDAndDynamicPOV(2, kActual, k2025, kFeb, kCorporate)));
  QxTestFailNextNew(0);
  EXPECT_EQ(LongProperty(u"MemberListID"), -1);
  for (const char16_t* id : {u"MemberListScenarioID", u"MemberListYearID", u"MemberListPeriodID", u"MemberListEntityID"})
    EXPECT_EQ(LongProperty(id), -1) << U8(id);
  for (const char16_t* label : {u"MemberListScenario", u"MemberListYear", u"MemberListPeriod", u"MemberListEntity"})
    EXPECT_EQ(TextProperty(label), "") << U8(label);
  ClearReports();

  // ClearMemberListVariables forgets all of it.
  EXPECT_HR(S_OK, m_rules->SetDimensionID(4));
  EXPECT_HR(S_OK, m_rules->ClearMemberListVariables());
  EXPECT_EQ(LongProperty(u"DimensionID"), -1);
  EXPECT_EQ(LongProperty(u"MemberListID"), -1);
  EXPECT_EQ(LongProperty(u"MemberListScenarioID"), -1);
  EXPECT_EQ(TextProperty(u"MemberListYear"), "");
}

TEST_F(MemberListScriptTest, ListNamesFromAScriptsArray) {
  ASSERT_HR(S_OK, m_rules->SetDimensionID(4));
  {
    // Element 0 is no name: lists 1 and 2 are elements 1 and 2.
    ScriptArray names({QxArgText(u""), QxArgText(u"East"), QxArgText(u"West")});
    EXPECT_HR(S_OK, Script(u"SetMemberLists", {}, nullptr, {names.Variable()}));
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"East", u"West"}));
  }
  {
    // From 1: list k is still element k.
    ScriptArray names({QxArgText(u"Regions"), QxArgText(u"Europe")}, 1);
    EXPECT_HR(S_OK, Script(u"SetMemberLists", {}, nullptr, {names.Variable()}));
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Regions", u"Europe"}));
  }
  // An empty name, as a text or an empty element, leaves no names at all.
  for (bool asText : {true, false}) {
    ScriptArray names({QxArgText(u""), QxArgText(u"East"), asText ? QxArgText(u"") : Empty()});
    EXPECT_HR(QXV_E_UNKNOWN_MEMBERLIST, Script(u"SetMemberLists", {}, nullptr, {names.Variable()}));
    EXPECT_EQ(Lines(), std::vector<std::string>{QxRep(QXV_E_UNKNOWN_MEMBERLIST, 1, "")});
    EXPECT_TRUE(Names().empty());
  }
  // An empty VARIANT: the dimension has no lists.
  EXPECT_HR(S_OK, m_rules->SetMemberLists(Empty()));
  EXPECT_TRUE(Names().empty());
  // SetDimensionID keeps the names.
  ScriptArray names({QxArgText(u""), QxArgText(u"Kept")});
  ASSERT_HR(S_OK, Script(u"SetMemberLists", {}, nullptr, {names.Variable()}));
  ASSERT_HR(S_OK, m_rules->SetDimensionID(6));
  EXPECT_EQ(Names(), std::vector<std::u16string>{u"Kept"});
  EXPECT_TRUE(Lines().empty());
}

// An empty script array has upper bound -1; it declares no lists.
TEST_F(MemberListScriptTest, AnEmptyScriptArrayDeclaresNoLists) {
  ASSERT_HR(S_OK, m_rules->SetDimensionID(4));
  ScriptArray before({QxArgText(u""), QxArgText(u"Old")});
  ASSERT_HR(S_OK, Script(u"SetMemberLists", {}, nullptr, {before.Variable()}));
  ScriptArray none({});
  EXPECT_HR(S_OK, Script(u"SetMemberLists", {}, nullptr, {none.Variable()}));
  EXPECT_TRUE(Names().empty());
  ScriptArray onlyZero({QxArgText(u"NotAList")});
  EXPECT_HR(S_OK, Script(u"SetMemberLists", {}, nullptr, {onlyZero.Variable()}));
  EXPECT_TRUE(Names().empty());
  VARIANT out;
  EXPECT_HR(S_OK, QxUnpackMemberLists(QxArgRef(none.Variable()), &out));
  EXPECT_EQ(out.vt, VT_EMPTY);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MemberListScriptTest, ListNamesOfAnotherShapeAreRefused) {
  ASSERT_HR(S_OK, m_rules->SetDimensionID(4));
  ScriptArray fromTwo({QxArgText(u"A"), QxArgText(u"B")}, 2);
  ScriptArray square({QxArgText(u"A"), QxArgText(u"B")}, 0, true);
  ScriptArray numbers({QxArgText(u""), QxArgI4(5)});
  ScriptArray plain({QxArgText(u""), QxArgText(u"A")});
  VARIANT byValue = plain.ByValue();  // the array, not by reference
  VARIANT text = QxArgText(u"Regions");
  struct {
    const char* name;
    VARIANT arg;
  } rows[] = {{"from 2", QxArgRef(fromTwo.Variable())},
              {"two dimensions", QxArgRef(square.Variable())},
              {"a number for a name", QxArgRef(numbers.Variable())},
              {"not by reference", byValue},
              {"a text", text}};
  for (auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_HR(E_FAIL, m_rules->SetMemberLists(r.arg));
    EXPECT_EQ(Lines(), std::vector<std::string>{QxRep(E_FAIL, 0, "")});
    EXPECT_TRUE(Names().empty());
    VARIANT out;
    EXPECT_HR(E_FAIL, QxUnpackMemberLists(r.arg, &out));
    EXPECT_EQ(out.vt, VT_EMPTY);
  }
  EXPECT_HR(E_POINTER, QxUnpackMemberLists(QxArgRef(plain.Variable()), nullptr));
  VariantClear(&text);
}

TEST_F(MemberListScriptTest, MembersOfAnAccountList) {
  ASSERT_HR(S_OK, m_rules->SetDimensionID(6));
  EXPECT_HR(S_OK, Script(u"AddMemberToList", {u"Sales"}));
  // The ID goes in unchanged, unchecked.
  EXPECT_HR(S_OK, Script(u"AddMemberToListUsingIDs", {-7}));
  // A label the Account dimension does not have, another dimension's included: reported once.
  for (const char16_t* label : {u"NoSuch", u"East"}) {
    EXPECT_HR(QXV_E_UNEXPECTED, Script(u"AddMemberToList", {label}));
    EXPECT_EQ(Lines(), std::vector<std::string>{QxRep(QXV_E_UNEXPECTED, 1, "")});
  }
  // Entities with their parents only in the Entity dimension.
  EXPECT_HR(QXV_E_UNEXPECTED, Script(u"AddEntityToList", {u"Group", u"East"}));
  EXPECT_EQ(Lines(), std::vector<std::string>{QxRep(QXV_E_UNEXPECTED, 1, "")});
  bool parentsEmpty = false;
  auto [ids, parents] = Members(&parentsEmpty);
  EXPECT_EQ(ids, (std::vector<LONG>{kSales, -7}));
  EXPECT_TRUE(parentsEmpty);
  // Nothing empties the list between two of them but ClearMemberListVariables.
  ASSERT_HR(S_OK, m_rules->SetMemberListIDAndDynamicPOV(2, -1, -1, -1, -1));
  EXPECT_HR(S_OK, Script(u"AddMemberToList", {u"Tax"}));
  EXPECT_EQ(Members().first, (std::vector<LONG>{kSales, -7, kTax}));
  ASSERT_HR(S_OK, m_rules->ClearMemberListVariables());
  EXPECT_TRUE(Members().first.empty());
  // No dimension set: no member.
  EXPECT_HR(QXV_E_UNEXPECTED, Script(u"AddMemberToList", {u"Sales"}));
}

TEST_F(MemberListScriptTest, EntitiesWithTheirParents) {
  ASSERT_HR(S_OK, m_rules->SetDimensionID(4));
  // "Parent.Entity": the part before the dot is the parent unless one is given.
  EXPECT_HR(S_OK, Script(u"AddEntityToList", {u"", u"Group.West"}));
  EXPECT_HR(S_OK, Script(u"AddEntityToList", {u"West", u"Group.Germany"}));
  EXPECT_HR(S_OK, Script(u"AddEntityToList", {u"Group", u""}));  // no entity: nothing added
  EXPECT_HR(S_OK, Script(u"AddEntityToList", {u"", u"Corporate"}));
  // A parent label the dimension does not have counts as none.
  EXPECT_HR(S_OK, Script(u"AddEntityToList", {u"Nowhere", u"East"}));
  EXPECT_HR(S_OK, Script(u"AddEntityToListUsingIDs", {0, static_cast<int>(kFrance)}));
  EXPECT_TRUE(Lines().empty());
  auto [ids, parents] = Members();
  EXPECT_EQ(ids, (std::vector<LONG>{kWest, kGermany, kCorporate, kEast, kFrance}));
  EXPECT_EQ(parents, (std::vector<LONG>{kGroup, kWest, -1, -1, 0}));

  const std::vector<std::string> twice = {QxRep(QXV_E_UNEXPECTED, 1, ""), QxRep(QXV_E_UNEXPECTED, 0, "")};
  // A parent that is not the entity's parent, an entity the dimension does not have, an ID below 0.
  EXPECT_HR(QXV_E_UNEXPECTED, Script(u"AddEntityToList", {u"West", u"East"}));
  EXPECT_EQ(Lines(), twice);
  EXPECT_HR(QXV_E_UNEXPECTED, Script(u"AddEntityToList", {u"Group", u"NoSuch"}));
  EXPECT_EQ(Lines(), twice);
  EXPECT_HR(QXV_E_UNEXPECTED, Script(u"AddEntityToListUsingIDs", {-1, -5}));
  EXPECT_EQ(Lines(), twice);
  // Members of other dimensions go without parents.
  EXPECT_HR(QXV_E_UNEXPECTED, Script(u"AddMemberToListUsingIDs", {static_cast<int>(kEast)}));
  EXPECT_EQ(Lines(), twice);
  EXPECT_HR(QXV_E_UNEXPECTED, Script(u"AddMemberToList", {u"East"}));
  EXPECT_EQ(Lines(), twice);
  EXPECT_EQ(Members().first.size(), 5u);

  // A failing parent test passes its own code on.
  QxMemFailOperation("IQxvDSEntities::IsParentOf", kQxInjected);
  EXPECT_HR(kQxInjected, Script(u"AddEntityToListUsingIDs", {static_cast<int>(kGroup), static_cast<int>(kEast)}));
  // Passed on from the line of each method's own call, not of the helper that raises it.
  ASSERT_FALSE(Reports().empty());
  const LONG byIDs = Reports().back().line;
  EXPECT_EQ(Lines(), (std::vector<std::string>{QxRep(kQxInjected, 0, ""), QxRep(kQxInjected, 0, "")}));
  QxMemFailOperation("IQxvDSEntities::IsParentOf", kQxInjected);
  EXPECT_HR(kQxInjected, Script(u"AddEntityToList", {u"Group", u"East"}));
  ASSERT_FALSE(Reports().empty());
  EXPECT_NE(Reports().back().line, byIDs);
}

// Each platform call of an entity's addition failing in turn. A vector that
// cannot grow is released; the addition fails before the other changes, or
// the other is cut back to the entities added before: never both lost.
TEST_F(MemberListScriptTest, AnEntityThatCannotBeAddedLosesAtMostTheVectorThatFailed) {
  const auto fill = [&] {
    ASSERT_HR(S_OK, m_rules->ClearMemberListVariables());
    ASSERT_HR(S_OK, m_rules->SetDimensionID(4));
    for (LONG entity : {kEast, kWest}) ASSERT_HR(S_OK, m_rules->AddEntityToListUsingIDs(kGroup, entity));
  };
  const auto read = [&] {
    QxTestVariant ids, parents;
    EXPECT_HR(S_OK, m_rules->GetMembersInList(&ids.v, &parents.v));
    std::pair<std::vector<LONG>, std::vector<LONG>> got;
    EXPECT_TRUE(QxMemReadIds(ids.v, &got.first));
    EXPECT_TRUE(QxMemReadIds(parents.v, &got.second));
    return got;
  };
  const std::vector<LONG> before = {kEast, kWest}, parentsBefore = {kGroup, kGroup};
  unsigned failed = 0;
  for (int point = 0; point < static_cast<int>(QxFault::Count_); ++point) {
    const QxFault fault = static_cast<QxFault>(point);
    fill();
    QxTestCountFaultPoints(true);
    ASSERT_HR(S_OK, m_rules->AddEntityToListUsingIDs(kGroup, kCorporate));
    const unsigned calls = QxTestFaultPointCalls(fault);
    QxTestClearFaults();
    for (unsigned skip = 0; skip < calls; ++skip) {
      SCOPED_TRACE("fault point " + std::to_string(point) + ", call " + std::to_string(skip + 1));
      fill();
      QxTestInjectFault(fault, skip, 1, E_OUTOFMEMORY);
      const HRESULT hr = m_rules->AddEntityToListUsingIDs(kGroup, kCorporate);
      QxTestClearFaults();
      auto [ids, parents] = read();
      if (SUCCEEDED(hr)) {
        EXPECT_EQ(ids, (std::vector<LONG>{kEast, kWest, kCorporate}));
        EXPECT_EQ(parents, (std::vector<LONG>{kGroup, kGroup, kGroup}));
        continue;
      }
      ++failed;
      EXPECT_TRUE(ids == before || ids.empty()) << "IDs cut elsewhere than before the entity";
      EXPECT_TRUE(parents == parentsBefore || parents.empty());
      EXPECT_FALSE(ids.empty() && parents.empty()) << "both vectors lost for one that could not grow";
    }
  }
  EXPECT_GT(failed, 0u) << "no platform call of the addition was made to fail";
  ClearReports();
}

TEST_F(MemberListScriptTest, ThreeEntitiesReadBackFromZero) {
  ASSERT_HR(S_OK, m_rules->SetDimensionID(4));
  for (LONG entity : {kEast, kWest, kCorporate})
    ASSERT_HR(S_OK, m_rules->AddEntityToListUsingIDs(kGroup, entity));
  QxTestVariant ids, parents;
  ASSERT_HR(S_OK, m_rules->GetMembersInList(&ids.v, &parents.v));
  for (VARIANT* v : {&ids.v, &parents.v}) {
    ASSERT_EQ(v->vt, VT_ARRAY | VT_I4);
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(v->parray, 1, &lower);
    SafeArrayGetUBound(v->parray, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2);
  }
  EXPECT_HR(E_POINTER, m_rules->GetMembersInList(&ids.v, nullptr));
  EXPECT_HR(E_POINTER, m_rules->GetMemberLists(nullptr));
}

// The array forms add every ID through the rules of the single-ID methods.
TEST_F(MemberListScriptTest, ArraysOfIDsAreAdded) {
  ASSERT_HR(S_OK, m_rules->SetDimensionID(6));
  ScriptArray accounts({QxArgI4(kSales), QxArgI4(kCOGS)});
  EXPECT_HR(S_OK, Script(u"AddMembersToListUsingIDs", {}, nullptr, {accounts.Variable()}));
  // A VT_I4 array by value, as the host's own code would pass it.
  VARIANT plain;
  ASSERT_HR(S_OK, QxMemPutIds({kTax}, &plain));
  EXPECT_HR(S_OK, m_rules->AddMembersToListUsingIDs(plain));
  VariantClear(&plain);
  EXPECT_EQ(Members().first, (std::vector<LONG>{kSales, kCOGS, kTax}));
  // Arrays of another shape, and the wrong dimension.
  ScriptArray texts({QxArgText(u"Sales")});
  ScriptArray square({QxArgI4(1), QxArgI4(2)}, 0, true);
  for (VARIANT* shape : {texts.Variable(), square.Variable()}) {
    EXPECT_HR(E_INVALIDARG, Script(u"AddMembersToListUsingIDs", {}, nullptr, {shape}));
    EXPECT_EQ(Lines(), std::vector<std::string>{QxRep(E_INVALIDARG, 1, "")});
  }
  EXPECT_HR(E_INVALIDARG, Script(u"AddMembersToListUsingIDs", {5}));
  ScriptArray entities({QxArgI4(kEast), QxArgI4(kWest)});
  ScriptArray parents({QxArgI4(kGroup), QxArgI4(kGroup)});
  EXPECT_HR(QXV_E_UNEXPECTED, Script(u"AddEntitiesToListUsingIDs", {}, nullptr, {entities.Variable(), parents.Variable()}));
  EXPECT_EQ(Members().first.size(), 3u);

  ASSERT_HR(S_OK, m_rules->ClearMemberListVariables());
  ASSERT_HR(S_OK, m_rules->SetDimensionID(4));
  ClearReports();
  EXPECT_HR(S_OK, Script(u"AddEntitiesToListUsingIDs", {}, nullptr, {entities.Variable(), parents.Variable()}));
  auto [ids, parentIDs] = Members();
  EXPECT_EQ(ids, (std::vector<LONG>{kEast, kWest}));
  EXPECT_EQ(parentIDs, (std::vector<LONG>{kGroup, kGroup}));
  // Each pair as AddEntityToListUsingIDs takes it: the wrong parent stops the array there.
  ScriptArray more({QxArgI4(kCorporate), QxArgI4(kFrance)});
  EXPECT_HR(QXV_E_UNEXPECTED, Script(u"AddEntitiesToListUsingIDs", {}, nullptr, {more.Variable(), parents.Variable()}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{QxRep(QXV_E_UNEXPECTED, 1, ""), QxRep(QXV_E_UNEXPECTED, 0, "")}));
  EXPECT_EQ(Members().first, (std::vector<LONG>{kEast, kWest, kCorporate}));
  ScriptArray one({QxArgI4(kGroup)});
  EXPECT_HR(E_INVALIDARG, Script(u"AddEntitiesToListUsingIDs", {}, nullptr, {entities.Variable(), one.Variable()}));
  EXPECT_HR(QXV_E_UNEXPECTED, Script(u"AddMembersToListUsingIDs", {}, nullptr, {accounts.Variable()}));
}

TEST_F(MemberListScriptTest, GuardsBeforeInitialize) {
  auto fresh = QxvMakeObject<CQxvDSRulesOM>();
  LONG id = 5;
  BSTR text = nullptr;
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  // The properties test initialisation before the out-pointer.
  EXPECT_HR(E_UNEXPECTED, fresh->get_Dimension(nullptr));
  EXPECT_HR(E_UNEXPECTED, fresh->get_DimensionID(&id));
  EXPECT_HR(E_UNEXPECTED, fresh->get_MemberListEntity(&text));
  EXPECT_HR(E_UNEXPECTED, fresh->SetDimensionID(4));
  EXPECT_HR(E_UNEXPECTED, fresh->SetMemberListIDAndDynamicPOV(1, -1, -1, -1, -1));
  EXPECT_HR(E_UNEXPECTED, fresh->GetMemberLists(&a));
  EXPECT_HR(E_UNEXPECTED, fresh->GetMembersInList(&a, &b));
  EXPECT_HR(E_UNEXPECTED, fresh->ClearMemberListVariables());
  EXPECT_HR(E_UNEXPECTED, fresh->SetMemberLists(a));
  EXPECT_HR(E_UNEXPECTED, fresh->AddMemberToListUsingIDs(1));
  EXPECT_HR(E_INVALIDARG, m_rules->get_Dimension(nullptr));
  EXPECT_HR(E_INVALIDARG, m_rules->get_MemberListYearID(nullptr));
  EXPECT_TRUE(Reports().empty());
}

// ---- the in-memory member-list service over a member-list script --------------------------

class MemberListServiceTest : public RulesOMScriptTest {
 protected:
  HRESULT Load(const std::string& path, std::string* error) {
    auto lists = QxvMakeObject<CQxvDSRulesOM>();
    return m_server->LoadMemberListScript(static_cast<IQxvDSRulesOMInit*>(lists.Get()), path, error);
  }
  HRESULT LoadText(const std::string& text, std::string* error) {
    auto lists = QxvMakeObject<CQxvDSRulesOM>();
    return m_server->LoadMemberListScriptText(static_cast<IQxvDSRulesOMInit*>(lists.Get()), text, "lists.vbs",
                                              error);
  }
  QxComPtr<IQxvDSRulesOMEvents> Service() {
    QxComPtr<IQxvDSRulesOMEvents> lists;
    EXPECT_HR(S_OK, m_server->MemberList()->QueryInterface(IID_IQxvDSRulesOMEvents, lists.PutVoid()));
    return lists;
  }
  LONG ListID(LONG dim, const char16_t* name) {
    TestBstr n(name);
    LONG id = -9;
    EXPECT_HR(S_OK, Service()->GetMemberListIDFromName(dim, n.Get(), &id));
    return id;
  }
  HRESULT Enum(LONG dim, LONG id, LONG s, LONG y, LONG p, LONG e, std::vector<LONG>* members,
               std::vector<LONG>* parents = nullptr) {
    QxTestVariant m, par;
    HRESULT hr = Service()->EnumMembersInList(dim, id, s, y, p, e, &m.v, &par.v);
    std::vector<LONG> ignored;
    QxMemReadIds(m.v, members);
    QxMemReadIds(par.v, parents ? parents : &ignored);
    return hr;
  }
};

TEST_F(MemberListServiceTest, TheSampleScriptsListsThroughTheService) {
  std::string error;
  ASSERT_HR(S_OK, Load(QxMemSampleMemberListScript(), &error)) << error;
  const struct {
    LONG dim;
    const char16_t* name;
    LONG id;
    std::vector<LONG> members;
  } lists[] = {
      {kMemDimScenario, u"Reporting", 1, {kActual, kBudget}},
      {kMemDimEntity, u"Regions", kRegionsList, {kEast, kWest}},
      {kMemDimAccount, u"PLAccounts", kPLAccountsList, {kSales, kCOGS, kOpEx, kTax}},
      {kMemDimICP, u"EuropeanPartners", 1, {kGermany, kFrance}},
      {kMemDimCustom1, u"Products", 1, {kWidgets, kGadgets}},
      {kMemDimCustom2, u"Balances", 1, {kOpening, kClosing}},
      {kMemDimCustom3, u"Channels", 1, {kChannel1}},
      {kMemDimCustom4, u"SalesRegions", 1, {kRegion1}},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(U8(l.name));
    EXPECT_EQ(ListID(l.dim, l.name), l.id);
    std::vector<LONG> members, parents;
    EXPECT_HR(S_OK, Enum(l.dim, l.id, -1, -1, -1, -1, &members, &parents));
    EXPECT_EQ(members, l.members);
    if (l.dim == kMemDimEntity) {
      EXPECT_EQ(parents, (std::vector<LONG>{kGroup, kGroup}));
    }
  }
  EXPECT_EQ(ListID(kMemDimYear, u"Regions"), -1);
  // The dynamic list: the entity of the point of view asked, none without one.
  const LONG povEntity = ListID(kMemDimEntity, u"POVEntity");
  EXPECT_EQ(povEntity, 2);
  std::vector<LONG> members;
  EXPECT_HR(S_OK, Enum(kMemDimEntity, povEntity, kActual, k2025, kJan, kFrance, &members));
  EXPECT_EQ(members, std::vector<LONG>{kFrance});
  EXPECT_HR(S_OK, Enum(kMemDimEntity, povEntity, -1, -1, -1, -1, &members));
  EXPECT_TRUE(members.empty());
  // RentSharers, with the parent each entity was added with.
  std::vector<LONG> parents;
  EXPECT_EQ(ListID(kMemDimEntity, u"RentSharers"), 3);
  EXPECT_HR(S_OK, Enum(kMemDimEntity, 3, -1, -1, -1, -1, &members, &parents));
  EXPECT_EQ(members, (std::vector<LONG>{kEast, kWest, kGermany, kCorporate}));
  EXPECT_EQ(parents, (std::vector<LONG>{kGroup, kGroup, kWest, kGroup}));
  EXPECT_HR(E_INVALIDARG, Enum(kMemDimEntity, 4, -1, -1, -1, -1, &members));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MemberListServiceTest, AListRoutineReadsTheNumberOfItsList) {
  // The View dimension's members are 1 (Periodic) and 2 (YTD): each list holds the member of its own number.
  std::string error;
  ASSERT_HR(S_OK, LoadText("Sub EnumMemberLists_View()\n  QX.SetMemberLists Array(\"\", \"First\", \"Second\")\n"
                           "End Sub\nSub EnumMembersInList_View_First()\n  QX.AddMemberToListUsingIDs QX.MemberListID\n"
                           "End Sub\nSub EnumMembersInList_View_Second()\n  QX.AddMemberToListUsingIDs QX.MemberListID\n"
                           "End Sub\n",
                           &error))
      << error;
  for (LONG list : {1, 2}) {
    std::vector<LONG> members;
    EXPECT_HR(S_OK, Enum(kMemDimView, list, -1, -1, -1, -1, &members));
    EXPECT_EQ(members, std::vector<LONG>{list}) << m_server->MemberListHost().LastScriptError();
  }
}

// A literal of a routine's line whose text cannot be made: the enumeration
// answers a lack of memory, and says which argument it was.
TEST_F(MemberListServiceTest, ALiteralThatCannotBeMadeAnswersALackOfMemory) {
  const std::string script =
      "Sub EnumMemberLists_Account()\n  QX.SetMemberLists Array(\"\", \"Named\")\nEnd Sub\n"
      "Sub EnumMembersInList_Account_Named()\n  QX.AddMemberToList \"Sales\"\nEnd Sub\n";
  std::string error;
  // An element of the array of names that cannot be made: the array is not made, and no name is lost.
  QxTestCountFaultPoints(true);
  ASSERT_HR(S_OK, LoadText(script, &error)) << error;
  const unsigned loadCalls = QxTestFaultPointCalls(QxFault::Allocation);
  QxTestClearFaults();
  bool arrayMet = false;
  for (unsigned skip = 0; skip < loadCalls; ++skip) {
    QxTestInjectFault(QxFault::Allocation, skip);
    const HRESULT hr = LoadText(script, &error);
    QxTestClearFaults();
    EXPECT_NE(hr, QXV_E_UNKNOWN_MEMBERLIST) << "allocation " << skip + 1 << ": a name was lost: " << error;
    if (FAILED(hr) && error.find("argument 1 of QX.SetMemberLists: the array cannot be made") != std::string::npos) {
      arrayMet = true;
      EXPECT_HR(E_OUTOFMEMORY, hr) << "allocation " << skip + 1 << ": " << error;
    }
  }
  EXPECT_TRUE(arrayMet) << "no failed allocation was the array's";
  ASSERT_HR(S_OK, LoadText(script, &error)) << error;
  std::vector<LONG> members;
  QxTestCountFaultPoints(true);
  ASSERT_HR(S_OK, Enum(kMemDimAccount, 1, -1, -1, -1, -1, &members));
  const unsigned calls = QxTestFaultPointCalls(QxFault::Allocation);
  QxTestClearFaults();
  EXPECT_EQ(members, std::vector<LONG>{kSales});
  bool met = false;
  for (unsigned skip = 0; skip < calls; ++skip) {
    QxTestInjectFault(QxFault::Allocation, skip);
    const HRESULT hr = Enum(kMemDimAccount, 1, -1, -1, -1, -1, &members);
    QxTestClearFaults();
    const std::string& failure = m_server->MemberListHost().LastScriptError();
    if (FAILED(hr) && failure.find("argument 1 of QX.AddMemberToList: its text cannot be made") != std::string::npos) {
      met = true;
      EXPECT_HR(E_OUTOFMEMORY, hr) << "allocation " << skip + 1 << ": " << failure;
    }
  }
  EXPECT_TRUE(met) << "no failed allocation was the literal's";
  ClearReports();
}

TEST_F(MemberListServiceTest, AScriptThatFails) {
  std::string error;
  // A list whose routine refuses a member: the enumeration answers the refusal.
  const std::string failing("Sub EnumMemberLists_Account()\n  QX.SetMemberLists Array(\"\", \"Bad\")\nEnd Sub\n"
                                "Sub EnumMembersInList_Account_Bad()\n  QX.AddMemberToList \"Sales\"\n"
                                "  QX.AddMemberToList \"NoSuch\"\nEnd Sub\n");
  ASSERT_HR(S_OK, LoadText(failing, &error)) << error;
  std::vector<LONG> members;
  EXPECT_HR(QXV_E_UNEXPECTED, Enum(kMemDimAccount, 1, -1, -1, -1, -1, &members));
  EXPECT_TRUE(members.empty());
  EXPECT_NE(m_server->MemberListHost().LastScriptError().find("line 6: QX.AddMemberToList(\"NoSuch\") failed"),
            std::string::npos)
      << m_server->MemberListHost().LastScriptError();
  // QX.Account.List passes the service's failure on.
  QxComPtr<IDispatch> qx;
  ASSERT_HR(S_OK, m_rules->QueryInterface(IID_IDispatch, qx.PutVoid()));
  ClearReports();
  const QxScriptResult got = QxScriptCall(QxScriptObject(qx.Get(), u"Account").Get(), std::u16string(u"List"),
                                          std::vector<QxScriptArg>{u"", u"Bad"});
  EXPECT_HR(QXV_E_UNEXPECTED, got.hr);
  EXPECT_EQ(got.text, "(empty)");

  // Names that cannot be declared, and a line the host cannot run: the service keeps what it had.
  EXPECT_HR(QXV_E_UNKNOWN_MEMBERLIST,
            LoadText("Sub EnumMemberLists_Entity()\n  QX.SetMemberLists Array(\"\", \"\")\nEnd Sub\n", &error));
  EXPECT_NE(error.find("QX.SetMemberLists(Array(\"\", \"\")) failed"), std::string::npos) << error;
  EXPECT_HR(E_FAIL, LoadText("Sub EnumMemberLists_Entity()\n  For i = 1 To 2\nEnd Sub\n", &error));
  EXPECT_NE(error.find("line 2: 'For' is control flow"), std::string::npos) << error;
  EXPECT_HR(E_FAIL, Load(testing::TempDir() + "no-such-member-list-script.vbs", &error));
  EXPECT_EQ(ListID(kMemDimAccount, u"Bad"), 1);
}

}  // namespace
