// QX.Entity and QX.Parent as a rule script calls them by name: every script
// method over the sample application in 2024 and 2025, for a label, the
// current member, no current member, a label the dimension does not have and
// a failing sibling; the sums over base entities and member lists; the
// workers that the embedded sums call directly; presets and guards.
#include <string>
#include <vector>

#include "Dimensions/CQxvRulesOMEntities.h"
#include "DimensionScriptFixture.h"
#include "MemSupport.h"

namespace {

using namespace qx_sample;

constexpr LONG kProportion = 3;  // a node value: the data unit has a parent

std::string E(HRESULT hr, LONG flags = 1, const std::string& param = "") {
  return QxRepIn("CQxvRulesOMEntities.cpp", hr, flags, flags, param);
}
const std::string kNoSuch = E(QXV_E_BAD_ENTITY, 1, "NoSuch");

// Sales of Widgets in each entity's own currency; the sums append ".E#" and a label.
constexpr char16_t kSalesPOV[] = u"A#Sales.C1#Widgets.V#<Entity Currency>";

class EntitiesTest : public DimensionScriptTest {
 protected:
  // France below West: QX.Entity is France, QX.Parent West (a node value) or
  // no member (France's own currency).
  void Unit(LONG year, bool withParent) {
    ASSERT_HR(S_OK, InitMembers(kFrance, kWest, withParent ? kProportion : kValueEUR, year));
    ClearReports();
  }
  // Runs the rows of QX.Entity and QX.Parent for France below West, and those
  // of QX.Parent without a parent, in the year.
  void RunYear(LONG year, const std::vector<QxScriptRow>& entity, const std::vector<QxScriptRow>& parent,
               const std::vector<QxScriptRow>& noParent) {
    SCOPED_TRACE(year == k2024 ? "2024" : "2025");
    Unit(year, true);
    RunRows(u"Entity", nullptr, entity);
    RunRows(u"Parent", nullptr, parent);
    Unit(year, false);
    RunRows(u"Parent", nullptr, noParent);
  }
};

TEST_F(EntitiesTest, LabelsMembersAndAttributes) {
  const char* const noAttributes[] = {"IQxvDSEntities::GetUserDefined", "IQxvDSEntities::GetHoldingCompany",
                                      "IQxvDSEntities::GetIsICP", "IQxvDSEntities::GetSecurityClass",
                                      "IQxvDSEntities::GetDefaultCurrencyValueID"};
  const std::vector<QxScriptRow> entity = {
      {u"IDFromMember", {u"West"}, S_OK, "130", {}},
      {u"IDFromMember", {u"[None]"}, S_OK, "0", {}},
      {u"IDFromMember", {u"NoSuch"}, QXV_E_IDFROMMEMBER, "(empty)", {kNoSuch, E(QXV_E_IDFROMMEMBER)}},
      {u"MemberFromID", {999}, QXV_E_MEMBERFROMID, "(empty)", {E(E_INVALIDARG, 0), E(QXV_E_MEMBERFROMID)}},
      {u"Member", {}, S_OK, "'France'", {}},
      {u"Member", {}, QXV_E_MEMBER, "(empty)", {E(QXV_E_MEMBER)}, "IQxvDSTreeInfo::GetItemLabel[Entity]"},
      {u"ID", {}, S_OK, "132", {}},

      // DefCurrency looks a label up in the tree itself: "NONE" is no entity there.
      {u"DefCurrency", {u""}, S_OK, "'EUR'", {}},
      {u"DefCurrency", {u"Corporate"}, S_OK, "'GBP'", {}},
      {u"DefCurrency", {u"NONE"}, QXV_E_CURRENCY, "(empty)", {E(QXV_E_BAD_ENTITY, 1, "NONE"), E(QXV_E_CURRENCY)}},
      {u"DefCurrency", {u"East"}, QXV_E_CURRENCY, "(empty)", {E(QXV_E_CURRENCY)}, "IQxvDSValues::GetCurrencyOfValue"},
      {u"DefCurrency", {u"East"}, QXV_E_CURRENCY, "(empty)", {E(QXV_E_CURRENCY)},
       "IQxvDSCurrencies::GetCurrencyLabel"},

      {u"UD1", {u""}, S_OK, "'Europe'", {}},
      {u"UD2", {u"France"}, S_OK, "'FR'", {}},
      {u"UD3", {u"Group"}, S_OK, "'Top'", {}},
      {u"UD2", {u"NoSuch"}, QXV_E_UD2, "(empty)", {kNoSuch, E(QXV_E_UD2)}},
      {u"UD3", {u""}, QXV_E_UD3, "(empty)", {E(QXV_E_UD3)}, "IQxvDSEntities::GetUserDefined"},

      // Germany holds West; the other parents have no holding company (no label is asked then).
      {u"Holding", {u"West"}, S_OK, "'Germany'", {}},
      {u"Holding", {u"Group"}, S_OK, "null", {}, nullptr, {"IQxvDSTreeInfo::GetItemLabel[Entity]"}},
      {u"Holding", {u"NoSuch"}, QXV_E_HOLDING, "(empty)", {kNoSuch, E(QXV_E_HOLDING)}},
      {u"Holding", {u"West"}, QXV_E_HOLDING, "(empty)", {E(QXV_E_HOLDING)}, "IQxvDSEntities::GetHoldingCompany"},
      {u"Holding", {u"West"}, QXV_E_HOLDING, "(empty)", {E(kQxInjected, 0), E(QXV_E_HOLDING)},
       "IQxvDSTreeInfo::GetItemLabel[Entity]"},

      {u"IsICP", {u""}, S_OK, "TRUE", {}},
      {u"IsICP", {u"West"}, S_OK, "FALSE", {}},
      {u"IsICP", {u"NoSuch"}, QXV_E_ISICP, "(empty)", {kNoSuch, E(QXV_E_ISICP)}},
      {u"IsICP", {u""}, QXV_E_ISICP, "(empty)", {E(QXV_E_ISICP)}, "IQxvDSEntities::GetIsICP"},
      {u"AllowAdjs", {u"West"}, S_OK, "TRUE", {}},
      {u"AllowAdjs", {u""}, S_OK, "FALSE", {}},
      {u"AllowAdjs", {u"NoSuch"}, QXV_E_ALLOWADJS, "(empty)", {kNoSuch, E(QXV_E_ALLOWADJS)}},
      {u"AllowAdjs", {u""}, QXV_E_ALLOWADJS, "(empty)", {E(QXV_E_ALLOWADJS)}, "IQxvDSEntities::GetAllowAdjs"},
      {u"AllowAdjFromChildren", {u"Group"}, S_OK, "TRUE", {}},
      {u"AllowAdjFromChildren", {u"Germany"}, S_OK, "FALSE", {}},
      {u"AllowAdjFromChildren", {u"NoSuch"}, QXV_E_ALLOWADJFROMCHILDREN, "(empty)",
       {kNoSuch, E(QXV_E_ALLOWADJFROMCHILDREN)}},
      {u"AllowAdjFromChildren", {u""}, QXV_E_ALLOWADJFROMCHILDREN, "(empty)", {E(QXV_E_ALLOWADJFROMCHILDREN)},
       "IQxvDSEntities::GetAllowAdjFromChildren"},

      // The European entities have a security class; the partners one as partner.
      {u"SecurityClass", {u""}, S_OK, "'EuropeData'", {}},
      {u"SecurityClass", {u"East"}, S_OK, "''", {}, nullptr, {"IQxxDSSecurity::GetSecurityClassLabel"}},
      {u"SecurityClass", {u"NoSuch"}, QXV_E_SECURITYCLASS, "(empty)", {kNoSuch, E(QXV_E_SECURITYCLASS)}},
      {u"SecurityClass", {u""}, QXV_E_SECURITYCLASS, "(empty)", {E(QXV_E_SECURITYCLASS)},
       "IQxxDSSecurity::GetSecurityClassLabel"},
      {u"SecurityAsPartner", {u"Germany"}, S_OK, "'ICPartners'", {}},
      {u"SecurityAsPartner", {u"West"}, S_OK, "''", {}},
      {u"SecurityAsPartner", {u"NoSuch"}, QXV_E_SECURITYASPARTNER, "(empty)",
       {kNoSuch, E(QXV_E_SECURITYASPARTNER)}},
      {u"SecurityAsPartner", {u""}, QXV_E_SECURITYASPARTNER, "(empty)", {E(QXV_E_SECURITYASPARTNER)},
       "IQxvDSEntities::GetSecurityAsPartner"},
  };
  const std::vector<QxScriptRow> parent = {
      {u"MemberFromID", {kGermany}, S_OK, "'Germany'", {}},
      {u"Member", {}, S_OK, "'West'", {}},
      {u"ID", {}, S_OK, "130", {}},
      {u"DefCurrency", {u""}, S_OK, "'EUR'", {}},
      {u"Holding", {u""}, S_OK, "'Germany'", {}},
      {u"AllowAdjs", {u""}, S_OK, "TRUE", {}},
      {u"SecurityAsPartner", {u""}, S_OK, "''", {}},
  };
  // No current parent: the empty label gives the preset, or the empty text, without a metadata call.
  std::vector<QxScriptRow> noParent = {
      {u"Member", {}, S_OK, "''", {}},
      {u"ID", {}, S_OK, "-1", {}},
      {u"DefCurrency", {u""}, S_OK, "''", {}},
      {u"UD1", {u""}, S_OK, "''", {}},
      {u"Holding", {u""}, S_OK, "null", {}},
      {u"IsICP", {u""}, S_OK, "FALSE", {}},
      {u"AllowAdjFromChildren", {u""}, S_OK, "FALSE", {}},
      {u"SecurityClass", {u""}, S_OK, "''", {}},
  };
  for (QxScriptRow& r : noParent) r.notCalled.assign(std::begin(noAttributes), std::end(noAttributes));
  for (LONG year : {k2024, k2025}) RunYear(year, entity, parent, noParent);
}

TEST_F(EntitiesTest, CountsAndRelationsFollowTheEntityTree) {
  // The entity tree is the same in every year: France is below West in it.
  const std::vector<QxScriptRow> entity = {
      {u"NumChild", {u"West"}, S_OK, "2", {}},
      {u"NumDep", {u"Group"}, S_OK, "3", {}},
      {u"NumChild", {u""}, S_OK, "0", {}},
      {u"NumBase", {u"Group"}, S_OK, "4", {}},
      {u"NumDescendant", {u"Group"}, S_OK, "5", {}},
      {u"NumChild", {u"NONE"}, QXV_E_BAD_ENTITY, "(empty)",
       {E(QXV_E_BAD_ENTITY, 1, "NONE"), E(QXV_E_BAD_ENTITY, 0)}},
      {u"NumDep", {u"NoSuch"}, QXV_E_BAD_ENTITY, "(empty)", {kNoSuch, E(QXV_E_BAD_ENTITY, 0)}},
      {u"NumBase", {u"NoSuch"}, QXV_E_NUMBASE, "(empty)", {kNoSuch, E(QXV_E_NUMBASE)}},
      {u"NumChild", {u"West"}, QXV_E_NUMCHILD, "(empty)", {E(QXV_E_NUMCHILD), E(QXV_E_NUMCHILD, 0)},
       "IQxvDSTreeInfo::GetNumChildren[Entity]"},
      {u"NumDescendant", {u"West"}, QXV_E_NUMDESCENDANT, "(empty)", {E(kQxInjected, 0), E(QXV_E_NUMDESCENDANT)},
       "IQxvDSTreeInfo::GetNumDescendants[Entity]"},

      {u"IsChild", {u"West", u"France"}, S_OK, "TRUE", {}},
      {u"IsChild", {u"Group", u""}, S_OK, "FALSE", {}},
      {u"IsDescendant", {u"Group", u""}, S_OK, "TRUE", {}},
      {u"IsDescendant", {u"East", u"France"}, S_OK, "FALSE", {}},
      // An empty parent label is the member 0, which the tree holds as no parent.
      {u"IsChild", {u"", u"France"}, QXV_E_ISCHILD, "(empty)", {E(QXV_E_ISCHILD)}},
      {u"IsChild", {u"NoSuch", u"France"}, QXV_E_ISCHILD, "(empty)", {kNoSuch, E(QXV_E_ISCHILD)}},
      {u"IsDescendant", {u"Group", u"NoSuch"}, QXV_E_ISDESCENDANT, "(empty)", {kNoSuch, E(QXV_E_ISDESCENDANT)}},
      {u"IsDescendant", {u"Group", u""}, QXV_E_ISDESCENDANT, "(empty)", {E(QXV_E_ISDESCENDANT)},
       "IQxvDSTreeInfo::IsDescendant[Entity]"},

      // IsBase: an empty parent label asks whether the member is a base entity at all.
      {u"IsBase", {u"", u""}, S_OK, "TRUE", {}},
      {u"IsBase", {u"", u"West"}, S_OK, "FALSE", {}},
      {u"IsBase", {u"Group", u"France"}, S_OK, "TRUE", {}},
      {u"IsBase", {u"East", u"France"}, S_OK, "FALSE", {}},
      {u"IsBase", {u"NoSuch", u"France"}, QXV_E_ISBASE, "(empty)", {kNoSuch, E(QXV_E_ISBASE)},
       nullptr, {"IQxvDSTreeInfo::IsBase[Entity]"}},
      {u"IsBase", {u"Group", u""}, QXV_E_ISBASE, "(empty)", {E(QXV_E_ISBASE)}, "IQxvDSTreeInfo::IsBase[Entity]"},
  };
  const std::vector<QxScriptRow> parent = {
      {u"NumChild", {u""}, S_OK, "2", {}},
      {u"IsChild", {u"Group", u""}, S_OK, "TRUE", {}},
  };
  const std::vector<QxScriptRow> noParent = {
      {u"NumChild", {u""}, S_OK, "1", {}},  // -1, the whole dimension: one top member
      {u"IsDescendant", {u"Group", u""}, QXV_E_ISDESCENDANT, "(empty)", {E(QXV_E_ISDESCENDANT)}},
      {u"IsBase", {u"Group", u""}, QXV_E_ISBASE, "(empty)", {E(QXV_E_ISBASE)}},
  };
  for (LONG year : {k2024, k2025}) RunYear(year, entity, parent, noParent);
}

TEST_F(EntitiesTest, SumsOverBaseEntitiesAndLists) {
  const std::vector<QxScriptRow> always = {
      {u"SumFromBase", {kSalesPOV, u""}, S_OK, "0", {}, nullptr, {"IQxvDSTreeInfo::GetBaseMembers[Entity]"}},
      {u"SumFromBase", {kSalesPOV, u"ALL"}, QXV_E_SUMFROMBASE, "(empty)",
       {E(QXV_E_BAD_ENTITY, 1, "ALL"), E(QXV_E_SUMFROMBASE)}},
      {u"SumFromBase", {kSalesPOV, u"NoSuch"}, QXV_E_SUMFROMBASE, "(empty)", {kNoSuch, E(QXV_E_SUMFROMBASE)}},
      {u"SumFromBase", {kSalesPOV, u"West"}, QXV_E_SUMFROMBASE, "(empty)", {E(kQxInjected, 0), E(QXV_E_SUMFROMBASE)},
       "IQxvDSTreeInfo::GetBaseMembers[Entity]"},
      {u"SumFromBase", {kSalesPOV, u"West"}, QXV_E_SUMFROMBASE, "(empty)", {E(kQxInjected, 0), E(QXV_E_SUMFROMBASE)},
       "IQxvDSTreeInfo::HasChildren[Entity]"},
      // A POV that does not resolve: the parser and GetCell report it, the worker passes it on.
      {u"SumFromBase",
       {u"A#NoSuchAccount", u"West"},
       QXV_E_SUMFROMBASE,
       "(empty)",
       {QxRepIn("CQxvRulesOMAccounts.cpp", QXV_E_BAD_ACCOUNT, 1, 1, "NoSuchAccount"),
        QxRepIn("CQxvDSRulesOM.cpp", QXV_E_BAD_ACCOUNT, 0, 0, ""),
        QxRepIn("CQxvDSRulesOM.cpp", QXV_E_BAD_ACCOUNT, 0, 0, ""), E(QXV_E_BAD_ACCOUNT, 0), E(QXV_E_SUMFROMBASE)}},
      {u"SumFromList", {kSalesPOV, u"NoSuchList"}, QXV_E_SUMFROMLIST, "(empty)",
       {E(QXV_E_UNKNOWN_MEMBERLIST, 1, "NoSuchList"), E(QXV_E_SUMFROMLIST)}},
      {u"SumFromList", {kSalesPOV, u"Regions"}, QXV_E_SUMFROMLIST, "(empty)",
       {E(QXV_E_UNKNOWN_MEMBERLIST, 1, "Regions"), E(QXV_E_SUMFROMLIST)},
       "IQxvDSRulesOMEvents::GetMemberListIDFromName"},
      {u"SumFromList", {kSalesPOV, u"Regions"}, QXV_E_SUMFROMLIST, "(empty)",
       {E(kQxInjected, 0), E(QXV_E_SUMFROMLIST)}, "IQxvDSRulesOMEvents::EnumMembersInList"},
      {u"SumFromList", {kSalesPOV, u"Regions"}, QXV_E_SUMFROMLIST, "(empty)",
       {E(kQxInjected, 0), E(kQxInjected, 0), E(QXV_E_SUMFROMLIST)}, "IQxvDSTreeInfo::HasChildren[Entity]"},
  };
  // The sample's cells of 2025 Jan: East 1000, Germany 2000, France 800, Corporate 300; 2024 has none.
  // Regions is East and West: only East, the base entity, is added.
  std::vector<QxScriptRow> in2025 = always, in2024 = always;
  in2025.push_back({u"SumFromBase", {kSalesPOV, u"Group"}, S_OK, "4100", {}});
  in2025.push_back({u"SumFromList", {kSalesPOV, u"Regions"}, S_OK, "1000", {}});
  in2024.push_back({u"SumFromBase", {kSalesPOV, u"Group"}, S_OK, "0", {}});
  in2024.push_back({u"SumFromList", {kSalesPOV, u"regions"}, S_OK, "0", {}});
  const std::vector<QxScriptRow> noParent = {
      {u"SumFromBase", {kSalesPOV, u""}, QXV_E_SUMFROMBASE, "(empty)",
       {E(QXV_E_BAD_ENTITY, 1, ""), E(QXV_E_SUMFROMBASE)}},
  };
  RunYear(k2024, in2024, {{u"SumFromBase", {kSalesPOV, u""}, S_OK, "0", {}}}, noParent);
  RunYear(k2025, in2025, {{u"SumFromBase", {kSalesPOV, u""}, S_OK, "2800", {}}}, noParent);
}

TEST_F(EntitiesTest, SumFromBaseEqualsTheCellsOfTheBaseEntitiesInTreeOrder) {
  ASSERT_HR(S_OK, InitMembers(kFrance, kWest, kProportion, k2025, kFeb));
  const std::u16string pov = u"A#COGS.C1#Gadgets.V#<Entity Currency>";
  QxScriptResult sum = QxScriptCall(Object(u"Entity").Get(), u"SumFromBase", {pov.c_str(), u"Group"});
  ASSERT_HR(S_OK, sum.hr);

  // The tree's own list of the base entities below Group, each read with QX.GetCell.
  QxComPtr<IQxvDSMetadata> metadata;
  ASSERT_HR(S_OK, m_server->Metadata()->QueryInterface(IID_IQxvDSMetadata, metadata.PutVoid()));
  QxComPtr<IUnknown> entities;
  ASSERT_HR(S_OK, metadata->GetEntities(entities.Put()));
  QxComPtr<IQxvDSTreeInfo> tree;
  ASSERT_HR(S_OK, entities->QueryInterface(IID_IQxvDSTreeInfo, tree.PutVoid()));
  VARIANT base;
  ASSERT_HR(S_OK, tree->GetBaseMembers(kGroup, 0, &base));
  std::vector<LONG> ids;
  ASSERT_TRUE(QxMemReadIds(base, &ids));
  VariantClear(&base);
  ASSERT_EQ(ids, (std::vector<LONG>{kEast, kGermany, kFrance, kCorporate}));
  double expected = 0.0;
  for (LONG id : ids) {
    TestBstr label;
    ASSERT_HR(S_OK, tree->GetItemLabel(id, label.Put()));
    const std::u16string cellPOV = pov + u".E#" + label.Str();
    QxScriptResult cell = QxScriptCall(m_qx.Get(), u"GetCell", {cellPOV.c_str()});
    ASSERT_HR(S_OK, cell.hr);
    expected += std::stod(cell.text);
  }
  EXPECT_EQ(expected, 510.0 + 1060 + 365 + 115);  // COGS of Gadgets in February
  EXPECT_EQ(std::stod(sum.text), expected);
  EXPECT_TRUE(Reports().empty());
}

// The workers that the embedded entity sums call directly, without the object's lock.
TEST_F(EntitiesTest, SumWorkersCalledDirectly) {
  ASSERT_HR(S_OK, InitMembers(kFrance, kWest, kProportion, k2025, kMar));
  ClearReports();
  CQxvRulesOMEntities& entity = *m_rules->m_pEntityObj;
  const CWideString pov(u"A#Headcount.V#<Entity Currency>");
  DOUBLE sum = -1;
  EXPECT_HR(S_OK, entity.GetSumFromBase(pov, CWideString(u"Group"), &sum));
  EXPECT_EQ(sum, 26.0 + 61 + 19 + 12);
  EXPECT_HR(S_OK, entity.GetSumFromList(pov, CWideString(u"Regions"), &sum));
  EXPECT_EQ(sum, 26.0);
  // A list that follows the point of view is asked for the current entity.
  EXPECT_HR(S_OK, entity.GetSumFromList(pov, CWideString(u"POVEntity"), &sum));
  EXPECT_EQ(sum, 19.0);
  ASSERT_HR(S_OK, InitMembers(kGermany, kWest, kProportion, k2025, kMar));
  EXPECT_HR(S_OK, entity.GetSumFromList(pov, CWideString(u"POVEntity"), &sum));
  EXPECT_EQ(sum, 61.0);
  ASSERT_HR(S_OK, InitMembers(kFrance, kWest, kProportion, k2025, kMar));
  ClearReports();

  // An ID list: parents are skipped, VT_EMPTY is no entity, anything but 32-bit IDs is refused.
  VARIANT ids;
  ASSERT_HR(S_OK, QxMemPutIds({kWest, kGermany, kCorporate}, &ids));
  EXPECT_HR(S_OK, entity.SumCellsOfBaseIDs(pov, &ids, &sum));
  EXPECT_EQ(sum, 61.0 + 12);
  VariantClear(&ids);
  sum = -1;
  EXPECT_HR(S_OK, entity.SumCellsOfBaseIDs(pov, &ids, &sum));
  EXPECT_EQ(sum, 0.0);
  ASSERT_HR(S_OK, QxMemPutDoubles({1.0, 2.0}, &ids));
  sum = -1;
  EXPECT_HR(QXV_E_SAFEARRAY_ACCESS, entity.SumCellsOfBaseIDs(pov, &ids, &sum));
  EXPECT_EQ(sum, 0.0);
  VariantClear(&ids);
  EXPECT_EQ(ReportLines(nullptr), (std::vector<std::string>{E(QXV_E_SAFEARRAY_ACCESS)}));

  EXPECT_HR(E_POINTER, entity.GetSumFromBase(pov, CWideString(u"Group"), nullptr));
  // A read that fails half-way leaves the sum at 0.0, never a part of it.
  QxMemFailOperation("IQxvDSTreeInfo::GetItemLabel[Entity]", kQxInjected, 1, 2);
  sum = -1;
  EXPECT_HR(kQxInjected, entity.GetSumFromBase(pov, CWideString(u"Group"), &sum));
  EXPECT_EQ(sum, 0.0);
}

TEST_F(EntitiesTest, PresetsAndGuards) {
  ASSERT_HR(S_OK, InitMembers(kFrance, kWest, kProportion));
  ClearReports();
  CQxvRulesOMEntities& entity = *m_rules->m_pEntityObj;
  TestBstr bad(u"NoSuch"), empty(u""), pov(kSalesPOV);
  BSTR text = reinterpret_cast<BSTR>(1);
  VARIANT_BOOL flag = VARIANT_TRUE;
  DOUBLE sum = 5;
  EXPECT_HR(E_POINTER, entity.DefCurrency(empty.Get(), nullptr));
  EXPECT_HR(E_POINTER, entity.SumFromBase(pov.Get(), empty.Get(), nullptr));
  EXPECT_HR(QXV_E_HOLDING, entity.Holding(bad.Get(), &text));
  EXPECT_EQ(text, nullptr);
  EXPECT_HR(QXV_E_ISBASE, entity.IsBase(bad.Get(), empty.Get(), &flag));
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_HR(QXV_E_SUMFROMBASE, entity.SumFromBase(pov.Get(), bad.Get(), &sum));
  EXPECT_EQ(sum, 0.0);

  // Before Initialize: E_UNEXPECTED, the out value preset, no report.
  auto fresh = QxvMakeObject<CQxvRulesOMEntities>();
  ClearReports();
  text = reinterpret_cast<BSTR>(1);
  EXPECT_HR(E_UNEXPECTED, fresh->DefCurrency(empty.Get(), &text));
  EXPECT_EQ(text, nullptr);
  sum = 5;
  EXPECT_HR(E_UNEXPECTED, fresh->SumFromList(pov.Get(), empty.Get(), &sum));
  EXPECT_EQ(sum, 0.0);
  EXPECT_HR(E_UNEXPECTED, fresh->GetSumFromBase(CWideString(kSalesPOV), CWideString(u""), &sum));
  flag = VARIANT_TRUE;
  EXPECT_HR(E_UNEXPECTED, fresh->AllowAdjs(empty.Get(), &flag));
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_TRUE(Reports().empty());
}

// A label that the system locale takes for "[None]" (soft hyphens, which
// collation ignores) and that is longer than a string keeps in place, so
// that its comparison with "[None]" allocates. With operator new failing at
// each call in turn, a failed comparison fails the lookup for want of
// memory: the label is never reported as one the dimension does not have.
TEST_F(EntitiesTest, AFailedComparisonWithNoneIsNoMissingLabel) {
  Unit(k2025, true);
  const std::string missing = QxHrText(QXV_E_BAD_ENTITY);
  size_t comparisonArms = 0;
  const QxFaultRun unfaulted = SweepFailingNews(
      u"Entity", u"IDFromMember", {u"[N\u00ADo\u00ADn\u00ADe]"}, [&](const QxFaultRun& got, const QxFaultRun& want) {
        if (SUCCEEDED(got.result.hr)) {
          EXPECT_EQ(got.result.text, want.result.text);
          EXPECT_EQ(got.reports, want.reports);
          return;
        }
        for (const std::string& report : got.reports)
          EXPECT_EQ(report.find(missing), std::string::npos) << "a label of the dimension reported missing";
        if (!got.reports.empty() && got.reports[0] == E(E_OUTOFMEMORY)) ++comparisonArms;
      });
  EXPECT_HR(S_OK, unfaulted.result.hr);
  EXPECT_EQ(unfaulted.result.text, "0");
  EXPECT_GT(comparisonArms, 0u) << "no arm failed the comparison with \"[None]\"";
}

}  // namespace
