// ModelTests.cpp - the application model, the builder and the cell-file reader.
#include <stdexcept>
#include <string>
#include <thread>

#include "MemTestHelpers.h"

namespace {

using Ids = std::vector<LONG>;

// A small application with a second hierarchy: entity 23 "Shared" sits below
// both 21 "North" and 22 "South", which are below 20 "Top".
std::shared_ptr<CMemApplication> TwoHierarchies() {
  // The IDs have gaps and differ between dimensions, so a mix-up of ID, position and dimension
  // shows in the results. Currency 9 is added before 4, which lets a test tell sorting by ID from
  // the order of adding.
  CMemAppBuilder b(u"TWOHIER");
  b.Frequency(3, u"Yearly").Currency(9, u"CHF").Currency(4, u"SEK");
  b.Scenario(1, u"S", 3, kMemViewYTD, true);
  b.Year(7, u"Y1");
  b.Year(8, u"Y2");
  b.Period(30, u"FY", 3, 0);
  // A parent has to be added before its children, because the builder throws on a parent it does
  // not know.
  b.Entity(20, u"Top", 9);
  b.Entity(21, u"North", 9, {20});
  b.Entity(22, u"South", 4, {20});
  // The flag must be set before Build, which creates an ICP member for each partner entity. Shared
  // is the only one here.
  b.Entity(23, u"Shared", 4, {21, 22}).entity.isICP = true;
  b.Entity(24, u"Alone", 4, {22});
  b.Account(40, u"Acc", kMemAccountRevenue);
  // Each custom dimension gets a None member with ID 0. The cell lines below name it, and the
  // zeros at the end of the cell keys are its ID.
  for (int n = 1; n <= 4; ++n) b.Custom(n, 0, u"None");
  b.OrgRule({22, 23, 8, -1, -1, -1});  // Shared joins South in Y2
  return b.Build();
}

}  // namespace

TEST(MemModel, SeveralParentsGiveEachRelationOnce) {
  auto app = TwoHierarchies();
  // The dimension holds every link whatever the year, so Shared has both parents here although its
  // link to South starts only in Y2. The walk from Top goes to North and Shared, then to South,
  // where Shared is skipped as already listed, and then to Alone.
  const CMemDimension& e = app->Dim(kMemDimEntity);
  EXPECT_EQ(e.Parents(23), (Ids{21, 22}));
  EXPECT_EQ(e.Children(-1), (Ids{20}));
  EXPECT_EQ(e.Descendants(20), (Ids{21, 23, 22, 24}));  // Shared listed once, depth first
  EXPECT_EQ(e.BaseMembers(20), (Ids{23, 24}));
  EXPECT_EQ(e.BaseMembers(24), (Ids{24}));        // a base member is its own base
  EXPECT_EQ(e.Ancestors(23), (Ids{21, 22, 20}));  // nearest first, Top once
  EXPECT_TRUE(e.IsDescendant(23, 22));
  EXPECT_FALSE(e.IsDescendant(24, 21));
  EXPECT_TRUE(e.IsChild(20, -1));
  // No cycles, no second copy of a link.
  CMemDimension& mut = app->Dim(kMemDimEntity);
  // Link takes the parent first. Putting Top below Shared would close the loop 20, 21, 23, 20. The
  // next call repeats an existing link, and the last names a member that does not exist.
  EXPECT_FALSE(mut.Link(23, 20));
  EXPECT_FALSE(mut.Link(21, 23));
  EXPECT_FALSE(mut.Link(21, 99));
}

// Members found by ID and by label, ASCII case ignored; a member remembered
// from one dimension never answers for a copy of it, for a dimension moved
// from, or for another thread's dimension of the same number.
TEST(MemModel, MembersAreFoundInTheirOwnDimensionOnly) {
  CMemDimension a(kMemDimCustom1);
  ASSERT_TRUE(a.Add(5, u"Widgets"));
  ASSERT_TRUE(a.Add(6, u"gadgets"));
  // ID 7 is free, so the label alone causes the refusal.
  EXPECT_FALSE(a.Add(7, u"WIDGETS")) << "a label is taken whatever its case";
  EXPECT_EQ(a.FindLabel(u"wIdGeTs"), 5);
  EXPECT_EQ(a.FindLabel(u"Gadgets"), 6);
  // The start of a stored label is no match.
  EXPECT_EQ(a.FindLabel(u"Gadget"), -1);
  // A thousand more members, M100 to M1099, make the label index grow. Labels from before and
  // after the growth must still be found.
  for (LONG id = 100; id < 1100; ++id) ASSERT_TRUE(a.Add(id, u"M" + QxFromUtf8(std::to_string(id))));
  EXPECT_EQ(a.FindLabel(u"m777"), 777) << "found after the index grew";
  EXPECT_EQ(a.FindLabel(u"Widgets"), 5);

  // The address is kept to compare members by identity. Both dimensions have the same number and
  // hold the same IDs, so only the address can show that the copy answered with a member of its
  // own.
  const CMemMember* inA = a.Find(5);
  ASSERT_NE(inA, nullptr);
  CMemDimension b = a;
  ASSERT_NE(b.Find(5), nullptr);
  EXPECT_NE(b.Find(5), inA) << "a copy answers its own member";
  EXPECT_EQ(a.Find(5), inA);
  // b was asked for member 5 just before the move, so a remembered answer would be fresh. It must
  // not survive the move: c now holds the member and b finds nothing.
  CMemDimension c = std::move(b);
  EXPECT_NE(c.Find(5), nullptr);
  EXPECT_EQ(b.Find(5), nullptr) << "a dimension moved from holds nothing";  // NOLINT(bugprone-use-after-move)
  // A failed lookup must not disturb the next one for a member that exists.
  EXPECT_EQ(a.Find(999999), nullptr);
  EXPECT_EQ(a.Find(5), inA);
  // join comes before inOther is read, so the two threads never use it at the same time.
  const CMemMember* inOther = nullptr;
  std::thread([&] { inOther = c.Find(5); }).join();
  EXPECT_EQ(inOther, c.Find(5));
  EXPECT_EQ(a.Find(5), inA);
}

TEST(MemModel, OrganisationHoldsLinksByYear) {
  auto app = TwoHierarchies();
  // The arguments are parent, child, year and period. The rule starts the link from South to
  // Shared in year 8, so it does not hold in year 7.
  EXPECT_FALSE(app->LinkHolds(22, 23, 7, 30));
  EXPECT_TRUE(app->LinkHolds(22, 23, 8, 30));
  EXPECT_TRUE(app->LinkHolds(21, 23, 7, 30));  // no rule: always
  // In Y1 Shared is still reached through North.
  EXPECT_EQ(app->OrgMembers(7, 30), (Ids{20, 21, 22, 23, 24}));
}

TEST(MemModel, BuildCompletesWhatTheComponentFixes) {
  auto app = TwoHierarchies();
  // Views 1 and 2 and the scenario view.
  EXPECT_EQ(app->Dim(kMemDimView).AllIds(), (Ids{1, 2, 3}));
  // Value groups follow the currency IDs (SEK 4 before CHF 9), not the order of adding.
  EXPECT_EQ(app->CurrencyValueMember(4), 17);
  // Each currency takes three value members, and the currency itself is the last of them. SEK ends
  // at 17, then CHF has 18 for Total, 19 for Adjs and 20 for the currency.
  EXPECT_EQ(app->CurrencyValueMember(9), 20);
  EXPECT_EQ(app->Member(kMemDimValue, 18)->label, u"CHF Total");
  EXPECT_EQ(app->Member(kMemDimValue, 19)->label, u"CHF Adjs");
  EXPECT_EQ(app->Member(kMemDimValue, 19)->value.currency, 9);
  // Member 14 lies before the currency groups and so belongs to no currency.
  EXPECT_EQ(app->Member(kMemDimValue, 14)->value.currency, -1);
  // Fifteen system accounts, the system ICP members and one ICP per partner entity.
  for (LONG i = 0; i < kQxvNumSystemAccounts; ++i) EXPECT_TRUE(app->Dim(kMemDimAccount).Has(kQxvFirstSystemMember + i));
  // The ID just after the last system account must be free, which fixes the number as well as the
  // range.
  EXPECT_FALSE(app->Dim(kMemDimAccount).Has(kQxvFirstSystemMember + kQxvNumSystemAccounts));
  // An ICP member has the same ID as its entity, so 23 can be used as the partner in a cell key.
  EXPECT_EQ(app->Dim(kMemDimICP).Children(kQxvICPEntities), (Ids{23}));
  EXPECT_EQ(app->Dim(kMemDimICP).Children(kQxvICPSystem), (Ids{kQxvICPNone, kQxvICPTop, kQxvICPEntities}));
  // Currency members of Custom1 and Custom2 only.
  EXPECT_EQ(app->Member(kMemDimCustom2, kMemCustomCurrencyBase + 9)->label, u"CHF");
  EXPECT_FALSE(app->Dim(kMemDimCustom3).Has(kMemCustomCurrencyBase + 9));
  EXPECT_EQ(app->ResourceStrings().at(4025), u"Line %d, Error: %s");
}

TEST(MemModel, BuilderRefusesFaultyApplications) {
  struct Case {
    const char* name;
    void (*build)(CMemAppBuilder&);
  };
  // Some faults show as soon as a member is added. A gap in the years, a gap in the period indexes
  // or a missing currency can be judged only once all members are known, so those cases call Build
  // themselves.
  const Case cases[] = {
      {"duplicate ID", [](CMemAppBuilder& b) { b.Year(1, u"A"), b.Year(1, u"B"); }},
      {"label differing in case only", [](CMemAppBuilder& b) { b.Year(1, u"Abc"), b.Year(2, u"aBC"); }},
      {"unknown parent", [](CMemAppBuilder& b) { b.Custom(1, 5, u"X", {6}); }},
      {"years not consecutive", [](CMemAppBuilder& b) { b.Year(1, u"A"), b.Year(3, u"B"), b.Build(); }},
      {"entity without currency", [](CMemAppBuilder& b) { b.Entity(1, u"E", 77), b.Build(); }},
      {"period index gap",
       [](CMemAppBuilder& b) {
         // The indexes 0 and 2 leave out 1. The frequency is declared, so the gap is the only
         // fault.
         b.Frequency(1, u"F");
         b.Period(1, u"P0", 1, 0), b.Period(2, u"P2", 1, 2), b.Build();
       }},
      {"organisation rule on no link",
       [](CMemAppBuilder& b) {
         // Both entities are valid but were added without parents, so the rule names a link that
         // does not exist.
         b.Currency(1, u"C");
         b.Entity(1, u"A", 1), b.Entity(2, u"B", 1);
         b.OrgRule({1, 2, -1, -1, -1, -1});
       }},
  };
  for (const Case& c : cases) {
    // A new builder for each case keeps members of one case from causing the fault in the next.
    CMemAppBuilder b(u"BAD");
    EXPECT_THROW(c.build(b), std::invalid_argument) << c.name;
  }
}

TEST(MemModel, CellsAddClearAndIgnoreTheParentOutsideNodeValues) {
  // This application has no members at all. The cell store takes the IDs as they come and does not
  // look them up.
  CMemApplication app(u"CELLS");
  CMemCellKey k{1, 2, 3, 2, 10, 11, 17, 40, kQxvICPNone, 0, 0, 0, 0};
  app.SetCell(k, 5.0, 0, false);
  // The last argument makes the call add to the stored value: 5.0 + 2.5 gives the 7.5 checked
  // below.
  app.SetCell(k, 2.5, 0x20, true);
  CMemCell c;
  CMemCellKey other = k;
  other[kPar] = 12;  // a currency value: the parent does not count
  ASSERT_TRUE(app.GetCell(other, &c));
  EXPECT_EQ(c.value, 7.5);
  EXPECT_EQ(c.status, 0x20);
  CMemCellKey node = k;
  node[kV] = 3;  // a node value: the parent counts
  app.SetCell(node, 1.0, 0, false);
  node[kPar] = 12;
  EXPECT_FALSE(app.GetCell(node, &c));
  // This zero, written with status 0x02 and without adding, removes the cell instead of storing a
  // zero. The cell left at the end is the node value under parent 11.
  app.SetCell(k, 0.0, 0x02, false);  // cleared
  EXPECT_FALSE(app.GetCell(k, &c));
  EXPECT_EQ(app.NumCells(), 1u);
}

TEST(MemModel, CellTextReaderTakesDefaultsColumnsAndParents) {
  auto app = TwoHierarchies();
  // The default line fills in the members that later lines do not name, and the periods line sets
  // the columns for the values. A dash stores nothing, so four lines give three cells.
  // South.Shared names the parent and then the entity. The last line replaces the default partner
  // and names its period itself.
  const std::string text =
      "# comment\n"
      "default S#S.Y#Y2.W#YTD.I#[ICP None].C1#None.C2#None.C3#None.C4#None\n"
      "periods FY\n"
      "E#North.A#Acc = 12.5\n"
      "E#Shared.A#Acc = -\n"
      "E#South.Shared.V#[Proportion].A#Acc = 3\n"
      "e#top.a#acc.p#fy.i#Shared = 1e3\n";
  EXPECT_EQ(QxMemLoadCellsFromText(*app, text, "t.txt"), 3u);
  CMemCell c;
  // No value member named: the entity's currency (North: CHF, 20).
  ASSERT_TRUE(app->GetCell({1, 8, 30, 2, 21, -1, 20, 40, kQxvICPNone, 0, 0, 0, 0}, &c));
  EXPECT_EQ(c.value, 12.5);
  // The key holds entity 23 with parent 22. [Proportion] is value member 3, a node value, so the
  // parent is part of what identifies the cell.
  ASSERT_TRUE(app->GetCell({1, 8, 30, 2, 23, 22, 3, 40, kQxvICPNone, 0, 0, 0, 0}, &c));
  EXPECT_EQ(c.value, 3.0);
  // Top has the currency CHF, so its value member is 20 as well, and partner 23 has replaced [ICP
  // None].
  ASSERT_TRUE(app->GetCell({1, 8, 30, 2, 20, -1, 20, 40, 23, 0, 0, 0, 0}, &c));
  EXPECT_EQ(c.value, 1000.0);
}

TEST(MemModel, CellFileReaderTakesTextsLineItemsAndProcessManagement) {
  auto app = TwoHierarchies();
  const std::string text =
      "default S#S.Y#Y2.I#[ICP None].C1#None.C2#None.C3#None.C4#None\n"
      "text E#North.A#Acc.P#FY = \"Said \"\"final\"\" twice\"\n"
      "lineitem E#North.A#Acc.P#FY = 2.5 \"First line\"\n"
      "lineitem E#North.A#Acc.P#FY = - \"No amount yet\"\n"
      "periods FY\n"
      "calcstatus E#North = 0x2440000\n"
      "review 2 E#North = 13\n"
      "phaseofgroup 3 = 2\n";
  // The return value counts cells only, so texts, line items and status lines do not add to it.
  EXPECT_EQ(QxMemLoadCellsFromText(*app, text, "t.txt"), 0u);  // no cell among them
  std::u16string cellText;
  ASSERT_TRUE(app->GetCellText({1, 8, 30, -1, 21, -1, 20, 40, kQxvICPNone, 0, 0, 0, 0}, &cellText));
  EXPECT_EQ(cellText, u"Said \"final\" twice");
  std::vector<CMemLineItem> items;
  // Line items are stored without a view and without a value member, so both are -1. The cell text
  // above has no view either but does keep its value member.
  ASSERT_TRUE(app->GetLineItems({1, 8, 30, -1, 21, -1, -1, 40, kQxvICPNone, 0, 0, 0, 0}, &items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].amount, 2.5);
  EXPECT_EQ(items[0].description, u"First line");
  // A dash on a line item keeps the item with an amount of no data, whereas a dash on a cell line
  // stores nothing.
  EXPECT_TRUE(QxIsNoData(items[1].amount));
  LONG word = 0;
  ASSERT_TRUE(app->Status().CalcStatus(CMemStatusStore::Unit(1, 8, 30, 21, -1, 20), &word));
  EXPECT_EQ(word, 0x2440000);
  EXPECT_EQ(app->Status().ReviewLevel(CMemStatusStore::Unit(1, 8, 30, 21, -1, 20), 2), 13);
  // Each phase has its own level: setting phase 2 leaves phase 1 as not started.
  EXPECT_EQ(app->Status().ReviewLevel(CMemStatusStore::Unit(1, 8, 30, 21, -1, 20), 1), kMemReviewNotStarted);
  // The phase of a group depends on scenario and period but not on the year. A group that was
  // never set gives -1.
  EXPECT_EQ(app->Status().PhaseOfGroup(1, 30, 3), 2);
  EXPECT_EQ(app->Status().PhaseOfGroup(1, 30, 1), -1);
}

// Every member of one cell but its view, as text and line-item lines name it.
#define kWholeCell "S#S.Y#Y1.E#North.A#Acc.P#FY.I#[ICP None].C1#None.C2#None.C3#None.C4#None"

TEST(MemModel, CellTextReaderNamesFileAndLineOfAFault) {
  // Many lines have more than one gap, and the expected text is the fault reported first. "= 1 2"
  // names no scenario either, yet the number of values is reported. A change in the order of the
  // reader's checks therefore changes these results. kWholeCell has to be a macro so that it can
  // join the string literals beside it.
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"E#Nowhere.A#Acc.P#FY = 1", "no Entity member \"Nowhere\""},
      {"E#North.A#Acc.P#FY = x1", "not a number"},
      {"E#North.A#Acc.P#FY = 1e400", "not a number"},  // beyond the doubles
      {"E#North.A#Acc.P#FY", "needs \"=\""},
      {"E#North.A#Acc = 1", "no period"},
      {"E#North.Q#1.A#Acc.P#FY = 1", "unknown dimension"},
      {"E#North.A#Acc.P#FY = 1 2", "expected 1 values"},
      {"S#S.Y#Y1.E#North.A#Acc.P#FY = 1", "no view"},
      {"text " kWholeCell " = no quotes", "double quotes"},
      {"text " kWholeCell " = \"a \"lone\" quote\"", "written twice"},
      {"text S#S.Y#Y1.E#North.A#Acc = \"x\"", "no period"},
      {"lineitem " kWholeCell " = 5", "an amount and a description"},
      {"lineitem " kWholeCell " = five \"x\"", "not a number"},
      {"review 10 S#S.Y#Y1.E#North.P#FY = 1", "a phase must be 1 to 9"},
      {"review 1 S#S.Y#Y1.E#North.P#FY = 16", "a review level must be 1 to 15"},
      {"calcstatus S#S.Y#Y1.E#North.P#FY = 0xZZ", "not a whole number"},
      {"phaseofgroup 1 S#S.P#FY = 10", "a phase must be 1 to 9"},
      {"phaseofgroup 1 P#FY = 1", "no scenario"},
  };
  for (const auto& c : cases) {
    auto app = TwoHierarchies();
    // The comment line in front puts the tested line at number 2, so the expected position also
    // proves that comment lines are counted.
    std::string text = std::string("# first\n") + c.line + "\n";
    try {
      QxMemLoadCellsFromText(*app, text, "bad.txt");
      // This is reached only when the reader accepts the line. Without it, such a case would pass
      // unnoticed.
      ADD_FAILURE() << c.line << ": no fault";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("bad.txt:2: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}
