// QX.Custom1 to QX.Custom4 as a rule script calls them by name: the
// attributes, counts and relations of custom members of the sample
// application, each object for its own dimension only.
#include "Dimensions/CQxvRulesOMCustom.h"
#include "DimensionScriptFixture.h"

namespace {

using namespace qx_sample;

constexpr const char* kFile = "CQxvRulesOMCustom.cpp";

// Rows are read by position. The call name, its arguments, the expected HRESULT and the expected
// result text come first, then the error reports in order. Where a sixth value is given, it names
// an operation that fails for that row: NumDep of TotalProducts answers 2 without it and
// QXV_E_NUMCHILD with it.
class CustomTest : public DimensionScriptTest {};

// Custom3 answers for its own members and for two special labels: "None" is ID 0 and "ALL" is ID
// -2. Region1 is a member of Custom4, so both its label and its ID are refused here. A refusal
// leaves the result empty and gives two reports, first the cause (QXV_E_BAD_CUSTOM with the label,
// or E_INVALIDARG for the ID) and then the code of the call itself.
TEST_F(CustomTest, LabelsAndIDs) {
  RunRows(u"Custom3", kFile,
          {
              {u"IDFromMember", {u"Channel1"}, S_OK, std::to_string(kChannel1), {}},
              {u"IDFromMember", {u"None"}, S_OK, "0", {}},
              {u"IDFromMember", {u"ALL"}, S_OK, "-2", {}},
              {u"IDFromMember", {u"Region1"}, QXV_E_IDFROMMEMBER, "(empty)",
               {QxRep(QXV_E_BAD_CUSTOM, 1, "Region1"), QxRep(QXV_E_IDFROMMEMBER, 1, "")}},
              {u"MemberFromID", {static_cast<int>(kChannel1)}, S_OK, "'Channel1'", {}},
              {u"MemberFromID", {static_cast<int>(kRegion1)}, QXV_E_MEMBERFROMID, "(empty)",
               {QxRep(E_INVALIDARG, 0, ""), QxRep(QXV_E_MEMBERFROMID, 1, "")}},
          });
}

// A label of another dimension fails with a code that depends on the call: NumBase and
// NumDescendant have their own, while NumChild passes on QXV_E_BAD_CUSTOM. NumDep shares
// NumChild's code, so a failing GetNumChildren shows as QXV_E_NUMCHILD for both. An empty label is
// read by its position: as the parent it is member 0, but as the child it asks for the current
// member, and without one IsDescendant fails.
TEST_F(CustomTest, CountsAndRelations) {
  const std::string bad = QxRep(QXV_E_BAD_CUSTOM, 1, "Opening");
  RunRows(u"Custom1", kFile,
          {
              {u"NumChild", {u"TotalProducts"}, S_OK, "2", {}},
              {u"NumDep", {u"TotalProducts"}, S_OK, "2", {}},
              {u"NumBase", {u"TotalProducts"}, S_OK, "2", {}},
              {u"NumDescendant", {u"TotalProducts"}, S_OK, "2", {}},
              // Custom1 has a member "None" of its own: the counts find it.
              {u"NumChild", {u"NONE"}, S_OK, "0", {}},
              // A label of Custom2 is no Custom1 member.
              {u"NumChild", {u"Opening"}, QXV_E_BAD_CUSTOM, "(empty)", {bad, QxRep(QXV_E_BAD_CUSTOM, 0, "")}},
              {u"NumBase", {u"Opening"}, QXV_E_NUMBASE, "(empty)", {bad, QxRep(QXV_E_NUMBASE, 1, "")}},
              {u"NumDescendant", {u"Opening"}, QXV_E_NUMDESCENDANT, "(empty)",
               {bad, QxRep(QXV_E_NUMDESCENDANT, 1, "")}},
              {u"NumDep", {u"TotalProducts"}, QXV_E_NUMCHILD, "(empty)",
               {QxRep(QXV_E_NUMCHILD, 1, ""), QxRep(QXV_E_NUMCHILD, 0, "")}, "IQxvDSTreeInfo::GetNumChildren[Custom1]"},
              {u"IsChild", {u"TotalProducts", u"Gadgets"}, S_OK, "TRUE", {}},
              {u"IsDescendant", {u"Widgets", u"TotalProducts"}, S_OK, "FALSE", {}},
              // An empty parent label is the member 0, "None", which has no children.
              {u"IsDescendant", {u"", u"Widgets"}, S_OK, "FALSE", {}},
              {u"IsBase", {u"", u"Widgets"}, S_OK, "TRUE", {}, nullptr, {"IQxvDSTreeInfo::IsDescendant"}},
              {u"IsBase", {u"", u"TotalProducts"}, S_OK, "FALSE", {}},
              {u"IsBase", {u"TotalProducts", u"Gadgets"}, S_OK, "TRUE", {}},
              {u"IsBase", {u"Opening", u"Gadgets"}, QXV_E_ISBASE, "(empty)", {bad, QxRep(QXV_E_ISBASE, 1, "")},
               nullptr, {"IQxvDSTreeInfo::IsDescendant"}},
              {u"IsChild", {u"Opening", u"Gadgets"}, QXV_E_ISCHILD, "(empty)", {bad, QxRep(QXV_E_ISCHILD, 1, "")},
               nullptr, {"IQxvDSTreeInfo::IsChild"}},
              {u"IsDescendant", {u"TotalProducts", u""}, QXV_E_ISDESCENDANT, "(empty)",
               {QxRep(QXV_E_ISDESCENDANT, 1, "")}},
              {u"IsChild", {u"TotalProducts", u"Gadgets"}, QXV_E_ISCHILD, "(empty)", {QxRep(QXV_E_ISCHILD, 1, "")},
               "IQxvDSTreeInfo::IsChild[Custom1]"},
          });
  RunRows(u"Custom2", kFile,
          {
              {u"NumChild", {u"TotalFlows"}, S_OK, "3", {}},
              {u"IsChild", {u"TotalFlows", u"Opening"}, S_OK, "TRUE", {}},
              {u"IsBase", {u"TotalFlows", u"Closing"}, S_OK, "TRUE", {}},
              {u"NumBase", {u"TotalFlows"}, QXV_E_NUMBASE, "(empty)",
               {QxRep(kQxInjected, 0, ""), QxRep(QXV_E_NUMBASE, 1, "")}, "IQxvDSTreeInfo::GetNumBase[Custom2]"},
          });
  // The braces hold the current members of Custom1 to Custom4 in that order. With TotalProducts
  // current in Custom1, NumChild of an empty label answers 2, and IsChild is FALSE because a
  // member is not its own child. In Custom2 the empty child label stands for Closing, which is a
  // child of TotalFlows, so the same call is TRUE.
  SetSource(kSales, {kTotalProducts, kClosing, 0, 0});
  RunRows(u"Custom1", kFile,
          {{u"NumChild", {u""}, S_OK, "2", {}}, {u"IsChild", {u"TotalProducts", u""}, S_OK, "FALSE", {}}});
  RunRows(u"Custom2", kFile, {{u"IsChild", {u"TotalFlows", u""}, S_OK, "TRUE", {}}});
}

// A text or class that the metadata does not set comes back as an empty string with S_OK, as UD2
// of Widgets and SecurityClass of TotalProducts show, so an empty answer is no error. The same
// holds for an empty label while there is no current member. Error codes differ: a failing
// GetUserDefined becomes QXV_E_UD1, while SubmissionGroup passes the code of the failed operation
// through unchanged.
TEST_F(CustomTest, UserDefinedTextsSecurityClassAndSubmissionGroup) {
  RunRows(u"Custom1", kFile,
          {
              {u"UD1", {u"Widgets"}, S_OK, "'WID'", {}},
              {u"UD2", {u"Widgets"}, S_OK, "''", {}},
              {u"UD1", {u""}, S_OK, "''", {}, nullptr, {"IQxvDSCustom::GetUserDefined"}},
              {u"UD3", {u"Opening"}, QXV_E_UD3, "(empty)",
               {QxRep(QXV_E_BAD_CUSTOM, 1, "Opening"), QxRep(QXV_E_UD3, 1, "")}},
              {u"UD1", {u"Widgets"}, QXV_E_UD1, "(empty)", {QxRep(QXV_E_UD1, 1, "")},
               "IQxvDSCustom::GetUserDefined[Custom1]"},
              {u"SecurityClass", {u"Gadgets"}, S_OK, "'Products'", {}},
              {u"SecurityClass", {u"TotalProducts"}, S_OK, "''", {}},
              {u"SecurityClass", {u""}, S_OK, "''", {}, nullptr, {"IQxvDSCustom::GetSecurityClass"}},
              {u"SecurityClass", {u"Gadgets"}, QXV_E_SECURITYCLASS, "(empty)", {QxRep(QXV_E_SECURITYCLASS, 1, "")},
               "IQxxDSSecurity::GetSecurityClassLabel"},
              // SubmissionGroup has no label rule: an empty label is the member 0, "None".
              {u"SubmissionGroup", {u""}, S_OK, "1", {}},
              {u"SubmissionGroup", {u"Gadgets"}, kQxInjected, "(empty)", {QxRep(kQxInjected, 0, "")},
               "IQxvDSCustom::GetSubmissionGroup"},
              {u"SubmissionGroup", {u"Region1"}, QXV_E_IDFROMMEMBER, "(empty)",
               {QxRep(QXV_E_BAD_CUSTOM, 1, "Region1"), QxRep(QXV_E_IDFROMMEMBER, 1, "")}},
          });
  // Region1, refused by Custom1 above, answers with its group 4 as soon as the object of its own
  // dimension is asked.
  RunRows(u"Custom4", kFile, {{u"SubmissionGroup", {u"Region1"}, S_OK, "4", {}}});
  // With Opening current in Custom2, UD1 of an empty label gives Opening's text, while
  // SubmissionGroup still reads the empty label as member 0 and answers 1.
  SetSource(kCash, {0, kOpening, 0, 0});
  RunRows(u"Custom2", kFile,
          {{u"UD1", {u""}, S_OK, "'Opening balance'", {}}, {u"SubmissionGroup", {u""}, S_OK, "1", {}}});
}

// Opening switches both sign and type, and the lower-case "opening" finds it too, so labels match
// without regard to case. A failing lookup of the type is reported once as QXV_E_SWITCHTYPE; a
// label of another dimension is reported twice, the bad label first.
TEST_F(CustomTest, SwitchSignAndSwitchType) {
  RunRows(u"Custom2", kFile,
          {
              {u"SwitchSign", {u"Opening"}, S_OK, "TRUE", {}},
              {u"SwitchType", {u"opening"}, S_OK, "TRUE", {}},
              {u"SwitchSign", {u"Closing"}, S_OK, "FALSE", {}},
              {u"SwitchType", {u"Movement"}, S_OK, "FALSE", {}},
              // "NONE" and the empty label ask for the current member, none here: the metadata's answer for -1.
              {u"SwitchSign", {u"NONE"}, S_OK, "FALSE", {}},
              {u"SwitchType", {u""}, S_OK, "FALSE", {}},
              {u"SwitchSign", {u"Widgets"}, QXV_E_SWITCHSIGN, "(empty)",
               {QxRep(QXV_E_BAD_CUSTOM, 1, "Widgets"), QxRep(QXV_E_SWITCHSIGN, 1, "")}},
              {u"SwitchType", {u"Opening"}, QXV_E_SWITCHTYPE, "(empty)", {QxRep(QXV_E_SWITCHTYPE, 1, "")},
               "IQxvDSCustom::GetSwitchType[Custom2]"},
          });
  // Now there is a current member, so "NONE" and the empty label both take Opening's answer, TRUE.
  // A label that names a member still wins over the current one: Closing stays FALSE.
  SetSource(kCash, {0, kOpening, 0, 0});
  RunRows(u"Custom2", kFile,
          {{u"SwitchSign", {u"NONE"}, S_OK, "TRUE", {}},
           {u"SwitchType", {u""}, S_OK, "TRUE", {}},
           {u"SwitchSign", {u"Closing"}, S_OK, "FALSE", {}}});
}

}  // namespace
