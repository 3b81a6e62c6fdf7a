// QX.Account as a rule script calls it by name: the attributes, counts and
// relations of accounts of the sample application, for a label, the current
// account, a label the dimension does not have and a failing sibling.
#include <set>

#include "Dimensions/CQxvRulesOMAccounts.h"
#include "DimensionScriptFixture.h"

namespace {

using namespace qx_sample;

// Handed to each RunRows call below, so all the tables name the same source file.
constexpr const char* kFile = "CQxvRulesOMAccounts.cpp";
// The report of a label lookup that fails on "NoSuch". In most rows it comes first and a report by
// the calling method follows, since the lookup reports before its caller does; AccountType expects
// it alone.
const std::string kBadNoSuch = QxRep(QXV_E_BAD_ACCOUNT, 1, "NoSuch");

// Adds to the fixture a way to ask the account tree directly, so that expected counts of the whole
// dimension come from the sample application and not from fixed numbers.
class AccountsTest : public DimensionScriptTest {
 protected:
  // Takes the count as a pointer to member, so that one path serves both GetNumChildren and
  // GetNumDescendants. It goes from the server's metadata to the accounts object and from there to
  // its tree interface.
  LONG TreeCount(HRESULT (IQxvDSTreeInfo::*count)(LONG, LONG*)) {
    QxComPtr<IUnknown> accounts;
    QxComPtr<IQxvDSTreeInfo> tree;
    QxComPtr<IQxvDSMetadata> metadata;
    EXPECT_HR(S_OK, m_server->Metadata()->QueryInterface(IID_IQxvDSMetadata, metadata.PutVoid()));
    // The accounts come back as a plain IUnknown, so the tree interface has to be queried for in a
    // step of its own.
    EXPECT_HR(S_OK, metadata->GetAccounts(accounts.Put()));
    EXPECT_HR(S_OK, accounts->QueryInterface(IID_IQxvDSTreeInfo, tree.PutVoid()));
    // No count is negative, so a call that leaves the value unwritten shows in the expected text
    // as -1.
    LONG n = -1;
    // Member -1 asks for the dimension as a whole. The inner parentheses are needed because a call
    // binds tighter than ->*.
    EXPECT_HR(S_OK, (tree.Get()->*count)(-1, &n));
    return n;
  }
};

// The two directions are not mirror images: IDFromMember turns "all" into -2 and "anyone" into -3,
// yet MemberFromID refuses both numbers. An empty label with no current account is the ID 0, not
// an error.
TEST_F(AccountsTest, LabelsAndIDs) {
  // The first of two reports for -2 and -3: the refusal of the ID itself, before MemberFromID
  // reports its own code. For -1 neither is expected, as that call succeeds with a null text.
  const std::string notInTree = QxRep(E_INVALIDARG, 0, "");
  // A row holds the method, its arguments, the expected code, the result as text and the reports
  // in the order they are made. Two optional fields follow: an operation made to fail, and
  // operations the call must not reach. A text result stands in single quotes, "null" is a null
  // text, and "(empty)" goes with a failed call.
  RunRows(u"Account", kFile,
          {
              {u"IDFromMember", {u"Sales"}, S_OK, std::to_string(kSales), {}},
              {u"IDFromMember", {u"[PCon]"}, S_OK, std::to_string(kQxvAccountPCon), {}},
              {u"IDFromMember", {u""}, S_OK, "0", {}},
              {u"IDFromMember", {u"all"}, S_OK, "-2", {}},
              {u"IDFromMember", {u"anyone"}, S_OK, "-3", {}},
              {u"IDFromMember", {u"Opening"}, QXV_E_IDFROMMEMBER, "(empty)",
               {QxRep(QXV_E_BAD_ACCOUNT, 1, "Opening"), QxRep(QXV_E_IDFROMMEMBER, 1, "")}},
              {u"MemberFromID", {static_cast<int>(kICPlug)}, S_OK, "'ICPlug'", {}},
              // -1 is no member: the tree gives no label.
              {u"MemberFromID", {-1}, S_OK, "null", {}},
              {u"MemberFromID", {-2}, QXV_E_MEMBERFROMID, "(empty)", {notInTree, QxRep(QXV_E_MEMBERFROMID, 1, "")}},
              {u"MemberFromID", {-3}, QXV_E_MEMBERFROMID, "(empty)", {notInTree, QxRep(QXV_E_MEMBERFROMID, 1, "")}},
          });
}

// NumChild looks one level down, NumDescendant at all levels, NumBase at the accounts without
// children. NetIncome has 6 descendants and 4 base accounts, so 2 of the 6 are parents themselves.
// A base account counts as its own base: Sales has 0 children but NumBase 1.
TEST_F(AccountsTest, CountsOfAnAccount) {
  // Read from the tree, so the rows for "", "all" and "ALL" need no edit when the sample
  // application gains an account.
  const std::string tops = std::to_string(TreeCount(&IQxvDSTreeInfo::GetNumChildren));
  const std::string all = std::to_string(TreeCount(&IQxvDSTreeInfo::GetNumDescendants));
  // For a label not found, NumChild and NumDep hand on the code of the lookup and report it a
  // second time, while NumBase and NumDescendant replace it with a code of their own. A change to
  // the shared error path has to keep both behaviours.
  RunRows(u"Account", kFile,
          {
              {u"NumChild", {u"NetIncome"}, S_OK, "2", {}},
              {u"NumDep", {u"EBIT"}, S_OK, "2", {}},
              {u"NumBase", {u"NetIncome"}, S_OK, "4", {}},
              {u"NumDescendant", {u"NetIncome"}, S_OK, "6", {}},
              {u"NumChild", {u"Sales"}, S_OK, "0", {}},
              {u"NumBase", {u"Sales"}, S_OK, "1", {}},
              // No current account: the whole dimension, as "ALL" is.
              {u"NumChild", {u""}, S_OK, tops, {}},
              {u"NumChild", {u"all"}, S_OK, tops, {}},
              {u"NumDescendant", {u"ALL"}, S_OK, all, {}},
              // "NONE" is no special label for the counts; the worker's code is passed on.
              {u"NumChild", {u"NONE"}, QXV_E_BAD_ACCOUNT, "(empty)",
               {QxRep(QXV_E_BAD_ACCOUNT, 1, "NONE"), QxRep(QXV_E_BAD_ACCOUNT, 0, "")}},
              {u"NumDep", {u"NoSuch"}, QXV_E_BAD_ACCOUNT, "(empty)", {kBadNoSuch, QxRep(QXV_E_BAD_ACCOUNT, 0, "")}},
              {u"NumBase", {u"NoSuch"}, QXV_E_NUMBASE, "(empty)", {kBadNoSuch, QxRep(QXV_E_NUMBASE, 1, "")}},
              {u"NumBase", {u"NONE"}, QXV_E_NUMBASE, "(empty)",
               {QxRep(QXV_E_BAD_ACCOUNT, 1, "NONE"), QxRep(QXV_E_NUMBASE, 1, "")}},
              {u"NumDescendant", {u"NoSuch"}, QXV_E_NUMDESCENDANT, "(empty)",
               {kBadNoSuch, QxRep(QXV_E_NUMDESCENDANT, 1, "")}},
              // Failing tree calls.
              {u"NumChild", {u"EBIT"}, QXV_E_NUMCHILD, "(empty)",
               {QxRep(QXV_E_NUMCHILD, 1, ""), QxRep(QXV_E_NUMCHILD, 0, "")}, "IQxvDSTreeInfo::GetNumChildren[Account]"},
              {u"NumBase", {u"EBIT"}, QXV_E_NUMBASE, "(empty)",
               {QxRep(kQxInjected, 0, ""), QxRep(QXV_E_NUMBASE, 1, "")}, "IQxvDSTreeInfo::GetNumBase[Account]"},
              {u"NumDescendant", {u"EBIT"}, QXV_E_NUMDESCENDANT, "(empty)",
               {QxRep(kQxInjected, 0, ""), QxRep(QXV_E_NUMDESCENDANT, 1, "")},
               "IQxvDSTreeInfo::GetNumDescendants[Account]"},
              {u"NumChild", {u"EBIT"}, QXV_E_BAD_ACCOUNT, "(empty)",
               {QxRep(QXV_E_BAD_ACCOUNT, 1, "EBIT"), QxRep(QXV_E_BAD_ACCOUNT, 0, "")},
               "IQxvDSTreeInfo::GetItemID[Account]"},
          });
  // The current account of a consolidation record.
  SetSource(kGrossMargin, {0, 0, 0, 0});
  // The empty label now means GrossMargin, where the same call gave the count of the whole
  // dimension before. It has 2 children and 2 base accounts, so both children are base accounts.
  RunRows(u"Account", kFile, {{u"NumChild", {u""}, S_OK, "2", {}}, {u"NumBase", {u""}, S_OK, "2", {}}});
}

// The methods here part ways when there is no account: the UD texts and SecurityClass succeed with
// an empty text and ask nothing, whereas SubmissionGroup asks for account 0 and fails.
TEST_F(AccountsTest, UserDefinedTextsSecurityClassAndSubmissionGroup) {
  // SecurityClass takes two steps, the class from the accounts component and then its label from
  // the security component. Units has no class, so the second step must not happen. Either step
  // can fail, hence two failing rows with the same code and report. Labels are matched without
  // regard to case, as "sales" shows, and an attribute left blank, as UD3 of Sales, is an empty
  // text and no failure.
  RunRows(u"Account", kFile,
          {
              {u"UD1", {u"Sales"}, S_OK, "'Revenue line'", {}},
              {u"UD2", {u"sales"}, S_OK, "'GL4000'", {}},
              {u"UD3", {u"ICPlug"}, S_OK, "'Intercompany'", {}},
              {u"UD3", {u"Sales"}, S_OK, "''", {}},
              // No current account: an empty text, without asking the accounts.
              {u"UD1", {u""}, S_OK, "''", {}, nullptr, {"IQxvDSAccounts::GetUserDefined"}},
              {u"UD1", {u"NoSuch"}, QXV_E_UD1, "(empty)", {kBadNoSuch, QxRep(QXV_E_UD1, 1, "")}},
              // "NONE" is the account 0, which the accounts component does not know.
              {u"UD2", {u"NONE"}, QXV_E_UD2, "(empty)", {QxRep(QXV_E_UD2, 1, "")}},
              {u"UD3", {u"Sales"}, QXV_E_UD3, "(empty)", {QxRep(QXV_E_UD3, 1, "")}, "IQxvDSAccounts::GetUserDefined"},

              {u"SecurityClass", {u"Sales"}, S_OK, "'Finance'", {}},
              {u"SecurityClass", {u"Headcount"}, S_OK, "'HR'", {}},
              {u"SecurityClass", {u"Units"}, S_OK, "''", {}, nullptr, {"IQxxDSSecurity::GetSecurityClassLabel"}},
              {u"SecurityClass", {u""}, S_OK, "''", {}, nullptr, {"IQxvDSAccounts::GetSecurityClass"}},
              {u"SecurityClass", {u"NoSuch"}, QXV_E_SECURITYCLASS, "(empty)",
               {kBadNoSuch, QxRep(QXV_E_SECURITYCLASS, 1, "")}},
              {u"SecurityClass", {u"Sales"}, QXV_E_SECURITYCLASS, "(empty)", {QxRep(QXV_E_SECURITYCLASS, 1, "")},
               "IQxvDSAccounts::GetSecurityClass"},
              {u"SecurityClass", {u"Sales"}, QXV_E_SECURITYCLASS, "(empty)", {QxRep(QXV_E_SECURITYCLASS, 1, "")},
               "IQxxDSSecurity::GetSecurityClassLabel"},

              {u"SubmissionGroup", {u"ICReceivables"}, S_OK, "2", {}},
              {u"SubmissionGroup", {u"Sales"}, S_OK, "1", {}},
              // No label rule: an empty label is the account 0, and the accounts' answer for it is passed on.
              {u"SubmissionGroup", {u""}, E_INVALIDARG, "(empty)", {QxRep(E_INVALIDARG, 0, "")}},
              {u"SubmissionGroup", {u"NoSuch"}, QXV_E_IDFROMMEMBER, "(empty)",
               {kBadNoSuch, QxRep(QXV_E_IDFROMMEMBER, 1, "")}},
              {u"SubmissionGroup", {u"Sales"}, kQxInjected, "(empty)", {QxRep(kQxInjected, 0, "")},
               "IQxvDSAccounts::GetSubmissionGroup"},
          });
  // From here on the empty label stands for Headcount in the UD texts and SecurityClass, and the
  // latter gives 'HR' just as the row that names Headcount does.
  SetSource(kHeadcount, {0, 0, 0, 0});
  RunRows(u"Account", kFile,
          {{u"UD1", {u""}, S_OK, "'FTE'", {}},
           {u"SecurityClass", {u""}, S_OK, "'HR'", {}},
           // Still not the current account.
           {u"SubmissionGroup", {u""}, E_INVALIDARG, "(empty)", {QxRep(E_INVALIDARG, 0, "")}}});
}

// The parent comes first and the member second: NetIncome and Sales give TRUE for IsDescendant,
// the reverse gives FALSE. IsBase looks up the member, asks whether it has children, and only then
// looks up the parent and asks for descent. The rows pin this order through the reports they
// expect and the tree calls they forbid.
TEST_F(AccountsTest, RelationsOfTwoAccounts) {
  // These operation names serve in two roles below: as the call that is made to fail, and as the
  // call that a row must not reach.
  const char* kTreeDescendant = "IQxvDSTreeInfo::IsDescendant[Account]";
  const char* kTreeChild = "IQxvDSTreeInfo::IsChild[Account]";
  // The first tree question of IsBase. It is asked even when the parent label is empty, so its
  // failure fails that row too.
  const char* kHasChildren = "IQxvDSTreeInfo::HasChildren[Account]";
  // An empty parent means the whole dimension to IsBase alone, so IsBase of "" and Sales is TRUE
  // without asking for descent. Failures of a lookup or of a tree call come back as the method's
  // own code here, never as the inner one. IsChild wants a direct child: Sales is a descendant of
  // NetIncome but not its child.
  RunRows(u"Account", kFile,
          {
              {u"IsDescendant", {u"NetIncome", u"Sales"}, S_OK, "TRUE", {}},
              {u"IsDescendant", {u"EBIT", u"Tax"}, S_OK, "FALSE", {}},
              {u"IsDescendant", {u"Sales", u"NetIncome"}, S_OK, "FALSE", {}},
              {u"IsChild", {u"GrossMargin", u"Sales"}, S_OK, "TRUE", {}},
              {u"IsChild", {u"NetIncome", u"Sales"}, S_OK, "FALSE", {}},
              {u"IsBase", {u"NetIncome", u"Sales"}, S_OK, "TRUE", {}},
              {u"IsBase", {u"EBIT", u"Tax"}, S_OK, "FALSE", {}},
              {u"IsBase", {u"", u"Sales"}, S_OK, "TRUE", {}, nullptr, {kTreeDescendant}},
              {u"IsBase", {u"", u"GrossMargin"}, S_OK, "FALSE", {}},
              // A parent member is no base member: its parent label is not even looked up.
              {u"IsBase", {u"NoSuch", u"GrossMargin"}, S_OK, "FALSE", {}},
              // An empty parent label is the account 0 for IsDescendant and IsChild, which the tree does not know.
              {u"IsDescendant", {u"", u"Sales"}, QXV_E_ISDESCENDANT, "(empty)", {QxRep(QXV_E_ISDESCENDANT, 1, "")}},
              // No current account: refused without a label parameter, the tree not asked.
              {u"IsDescendant", {u"NetIncome", u""}, QXV_E_ISDESCENDANT, "(empty)",
               {QxRep(QXV_E_ISDESCENDANT, 1, "")}, nullptr, {kTreeDescendant}},
              {u"IsChild", {u"NetIncome", u""}, QXV_E_ISCHILD, "(empty)", {QxRep(QXV_E_ISCHILD, 1, "")}, nullptr,
               {kTreeChild}},
              {u"IsBase", {u"", u""}, QXV_E_ISBASE, "(empty)", {QxRep(QXV_E_ISBASE, 1, "")}, nullptr, {kHasChildren}},
              // A parent label the dimension does not have never reaches the tree.
              {u"IsDescendant", {u"NoSuch", u"Sales"}, QXV_E_ISDESCENDANT, "(empty)",
               {kBadNoSuch, QxRep(QXV_E_ISDESCENDANT, 1, "")}, nullptr, {kTreeDescendant}},
              {u"IsChild", {u"NoSuch", u"Sales"}, QXV_E_ISCHILD, "(empty)", {kBadNoSuch, QxRep(QXV_E_ISCHILD, 1, "")},
               nullptr, {kTreeChild}},
              {u"IsBase", {u"NoSuch", u"Sales"}, QXV_E_ISBASE, "(empty)", {kBadNoSuch, QxRep(QXV_E_ISBASE, 1, "")},
               nullptr, {kTreeDescendant}},
              {u"IsDescendant", {u"NetIncome", u"NoSuch"}, QXV_E_ISDESCENDANT, "(empty)",
               {kBadNoSuch, QxRep(QXV_E_ISDESCENDANT, 1, "")}, nullptr, {kTreeDescendant}},
              {u"IsBase", {u"NetIncome", u"NoSuch"}, QXV_E_ISBASE, "(empty)", {kBadNoSuch, QxRep(QXV_E_ISBASE, 1, "")},
               nullptr, {kHasChildren}},
              // Failing tree calls.
              {u"IsDescendant", {u"NetIncome", u"Sales"}, QXV_E_ISDESCENDANT, "(empty)",
               {QxRep(QXV_E_ISDESCENDANT, 1, "")}, kTreeDescendant},
              {u"IsChild", {u"GrossMargin", u"Sales"}, QXV_E_ISCHILD, "(empty)", {QxRep(QXV_E_ISCHILD, 1, "")},
               kTreeChild},
              {u"IsBase", {u"", u"Sales"}, QXV_E_ISBASE, "(empty)", {QxRep(QXV_E_ISBASE, 1, "")}, kHasChildren},
              {u"IsBase", {u"NetIncome", u"Sales"}, QXV_E_ISBASE, "(empty)", {QxRep(QXV_E_ISBASE, 1, "")},
               kTreeDescendant},
          });
  // A current account supplies the missing member: the empty second label, refused in the table
  // above, now means Sales.
  SetSource(kSales, {0, 0, 0, 0});
  // IsBase with two empty labels was refused above for want of a member. Now it has Sales, which
  // has no children, and answers TRUE.
  RunRows(u"Account", kFile,
          {{u"IsDescendant", {u"EBIT", u""}, S_OK, "TRUE", {}},
           {u"IsChild", {u"GrossMargin", u""}, S_OK, "TRUE", {}},
           {u"IsBase", {u"", u""}, S_OK, "TRUE", {}}});
}

// AccountType goes from label to ID, from ID to type number and from there to the type's label.
// AccountTypeID stops after the second step and treats the first one differently: a failed lookup
// is -1 with S_OK.
TEST_F(AccountsTest, TypeAndTypeID) {
  // Type 0 is a real answer, that of Sales, so only a negative number can tell "not found" apart.
  // In AccountType a failing lookup gives QXV_E_BAD_ACCOUNT, and either later step gives
  // QXV_E_ACCOUNTTYPE with the account's label in the report. AccountTypeID passes on the code of
  // a failing accounts call unchanged.
  RunRows(u"Account", kFile,
          {
              {u"AccountType", {u"Sales"}, S_OK, "'REVENUE'", {}},
              {u"AccountType", {u"icpayables"}, S_OK, "'LIABILITY'", {}},
              {u"AccountType", {u"AvgRate"}, S_OK, "'CURRENCYRATE'", {}},
              // The tree alone: an empty label is no current account, "NONE" no special label.
              {u"AccountType", {u""}, QXV_E_BAD_ACCOUNT, "(empty)", {QxRep(QXV_E_BAD_ACCOUNT, 1, "")}},
              {u"AccountType", {u"NONE"}, QXV_E_BAD_ACCOUNT, "(empty)", {QxRep(QXV_E_BAD_ACCOUNT, 1, "NONE")}},
              {u"AccountType", {u"NoSuch"}, QXV_E_BAD_ACCOUNT, "(empty)", {kBadNoSuch}},
              {u"AccountType", {u"Sales"}, QXV_E_BAD_ACCOUNT, "(empty)", {QxRep(QXV_E_BAD_ACCOUNT, 1, "Sales")},
               "IQxvDSTreeInfo::GetItemID[Account]"},
              {u"AccountType", {u"Sales"}, QXV_E_ACCOUNTTYPE, "(empty)", {QxRep(QXV_E_ACCOUNTTYPE, 1, "Sales")},
               "IQxvDSAccounts::GetAccountType"},
              {u"AccountType", {u"Sales"}, QXV_E_ACCOUNTTYPE, "(empty)", {QxRep(QXV_E_ACCOUNTTYPE, 1, "Sales")},
               "IQxvDSTreeInfo::GetEnumValueLabel[Account]"},

              {u"AccountTypeID", {u"Sales"}, S_OK, "0", {}},
              {u"AccountTypeID", {u"ICPayables"}, S_OK, "3", {}},
              // A label not found is no failure, and nothing is reported.
              {u"AccountTypeID", {u"NoSuch"}, S_OK, "-1", {}, nullptr, {"IQxvDSAccounts::GetAccountType"}},
              {u"AccountTypeID", {u""}, S_OK, "-1", {}},
              {u"AccountTypeID", {u"Sales"}, S_OK, "-1", {}, "IQxvDSTreeInfo::GetItemID[Account]"},
              {u"AccountTypeID", {u"Sales"}, kQxInjected, "(empty)", {QxRep(kQxInjected, 0, "")},
               "IQxvDSAccounts::GetAccountType"},
          });
  // A current account is set to show that these two methods ignore it.
  SetSource(kSales, {0, 0, 0, 0});
  // The same outcomes as without a current account. Were the empty label filled in with Sales,
  // they would be 'REVENUE' and 0.
  RunRows(u"Account", kFile,
          {{u"AccountType", {u""}, QXV_E_BAD_ACCOUNT, "(empty)", {QxRep(QXV_E_BAD_ACCOUNT, 1, "")}},
           {u"AccountTypeID", {u""}, S_OK, "-1", {}}});
}

// With no current account the flags are FALSE and the texts empty or null, each without a question
// to the accounts component. A label that is not found is an error all the same.
TEST_F(AccountsTest, FlagsPlugAccountAndTopMembers) {
  // The second step of PlugAcct, after the accounts component has given the ID of the plug
  // account. One row forbids it and another makes it fail.
  const char* kPlugLabel = "IQxvDSTreeInfo::GetItemLabel[Account]";
  // The top member methods, too, take an ID from the accounts and then its label from the tree of
  // the other dimension. An account without a top member ends after the first step, as C4Top of
  // Sales shows. A failure in either step becomes the method's own code, whereas PlugAcct replaces
  // only a failed account label and passes later codes on.
  RunRows(u"Account", kFile,
          {
              {u"IsICP", {u"ICReceivables"}, S_OK, "TRUE", {}},
              {u"IsICP", {u"Sales"}, S_OK, "FALSE", {}},
              {u"IsICP", {u""}, S_OK, "FALSE", {}, nullptr, {"IQxvDSAccounts::GetIsICP"}},
              {u"IsICP", {u"NoSuch"}, QXV_E_ISICP, "(empty)", {kBadNoSuch, QxRep(QXV_E_ISICP, 1, "")}},
              {u"IsICP", {u"Sales"}, QXV_E_ISICP, "(empty)", {QxRep(QXV_E_ISICP, 1, "")}, "IQxvDSAccounts::GetIsICP"},
              {u"IsConsolidated", {u"Sales"}, S_OK, "TRUE", {}},
              {u"IsConsolidated", {u"Units"}, S_OK, "FALSE", {}},
              {u"IsConsolidated", {u""}, S_OK, "FALSE", {}, nullptr, {"IQxvDSAccounts::GetIsConsolidated"}},
              {u"IsConsolidated", {u"NoSuch"}, QXV_E_ISCONSOLIDATED, "(empty)",
               {kBadNoSuch, QxRep(QXV_E_ISCONSOLIDATED, 1, "")}},
              {u"IsConsolidated", {u"Units"}, QXV_E_ISCONSOLIDATED, "(empty)", {QxRep(QXV_E_ISCONSOLIDATED, 1, "")},
               "IQxvDSAccounts::GetIsConsolidated"},
              {u"IsCalculated", {u"NetIncome"}, S_OK, "TRUE", {}},
              {u"IsCalculated", {u"Validation"}, S_OK, "TRUE", {}},
              {u"IsCalculated", {u"Sales"}, S_OK, "FALSE", {}},
              {u"IsCalculated", {u""}, S_OK, "FALSE", {}, nullptr, {"IQxvDSAccounts::GetIsCalculated"}},
              {u"IsCalculated", {u"NoSuch"}, QXV_E_ISCALCULATED, "(empty)",
               {kBadNoSuch, QxRep(QXV_E_ISCALCULATED, 1, "")}},
              {u"IsCalculated", {u"NetIncome"}, QXV_E_ISCALCULATED, "(empty)", {QxRep(QXV_E_ISCALCULATED, 1, "")},
               "IQxvDSAccounts::GetIsCalculated"},

              {u"PlugAcct", {u"ICPayables"}, S_OK, "'ICPlug'", {}},
              // No plug account: null, without asking the label of member -1.
              {u"PlugAcct", {u"Sales"}, S_OK, "null", {}, nullptr, {kPlugLabel}},
              {u"PlugAcct", {u""}, S_OK, "null", {}, nullptr, {"IQxvDSAccounts::GetPlugAccount"}},
              {u"PlugAcct", {u"NoSuch"}, QXV_E_PLUGACCT, "(empty)", {kBadNoSuch, QxRep(QXV_E_PLUGACCT, 1, "")}},
              {u"PlugAcct", {u"ICPayables"}, kQxInjected, "(empty)", {QxRep(kQxInjected, 0, "")},
               "IQxvDSAccounts::GetPlugAccount"},
              // The label lookup reports, and PlugAcct passes its code on.
              {u"PlugAcct", {u"ICPayables"}, kQxInjected, "(empty)",
               {QxRep(kQxInjected, 0, ""), QxRep(kQxInjected, 0, "")}, kPlugLabel},

              {u"C1Top", {u"Sales"}, S_OK, "'TotalProducts'", {}},
              {u"C2Top", {u"Cash"}, S_OK, "'TotalFlows'", {}},
              {u"C1Top", {u"AvgRate"}, S_OK, "'ALL'", {}},
              {u"C3Top", {u"Sales"}, S_OK, "''", {}},
              {u"C4Top", {u"Sales"}, S_OK, "''", {}, nullptr, {"IQxvDSTreeInfo::GetItemLabel[Custom4]"}},
              // The account "NONE" and no account have no top member; the accounts are not asked.
              {u"C1Top", {u"NONE"}, S_OK, "''", {}, nullptr, {"IQxvDSAccounts::GetCustom1TopMember"}},
              {u"C2Top", {u""}, S_OK, "''", {}, nullptr, {"IQxvDSAccounts::GetCustom2TopMember"}},
              {u"C2Top", {u"NoSuch"}, QXV_E_C2TOP, "(empty)", {kBadNoSuch, QxRep(QXV_E_C2TOP, 1, "")}},
              {u"C3Top", {u"Sales"}, QXV_E_C3TOP, "(empty)", {QxRep(QXV_E_C3TOP, 1, "")},
               "IQxvDSAccounts::GetCustom3TopMember"},
              {u"C4Top", {u"Sales"}, QXV_E_C4TOP, "(empty)", {QxRep(QXV_E_C4TOP, 1, "")},
               "IQxvDSAccounts::GetCustom4TopMember"},
              {u"C1Top", {u"Sales"}, QXV_E_C1TOP, "(empty)", {QxRep(QXV_E_C1TOP, 1, "")},
               "IQxvDSTreeInfo::GetItemLabel[Custom1]"},

              {u"ICPTopMember", {u"ICReceivables"}, S_OK, "'[ICP Entities]'", {}},
              {u"ICPTopMember", {u"Sales"}, S_OK, "'[ICP None]'", {}},
              {u"ICPTopMember", {u""}, S_OK, "''", {}, nullptr, {"IQxvDSAccounts::GetICPTopMember"}},
              {u"ICPTopMember", {u"NoSuch"}, QXV_E_ICPTOPMEMBER, "(empty)",
               {kBadNoSuch, QxRep(QXV_E_ICPTOPMEMBER, 1, "")}},
              {u"ICPTopMember", {u"Sales"}, QXV_E_ICPTOPMEMBER, "(empty)", {QxRep(QXV_E_ICPTOPMEMBER, 1, "")},
               "IQxvDSTreeInfo::GetItemLabel[ICP]"},
          });
  // ICPayables differs from the no-account answers in several of these methods, so a method that
  // ignored the current account would show.
  SetSource(kICPayables, {0, 0, 0, 0});
  // The empty C1Top is the account's own answer: ICPayables has no top member there. That C1Top
  // does use the current account is shown with Price in the next test.
  RunRows(u"Account", kFile,
          {{u"IsICP", {u""}, S_OK, "TRUE", {}},
           {u"IsConsolidated", {u""}, S_OK, "TRUE", {}},
           {u"IsCalculated", {u""}, S_OK, "FALSE", {}},
           {u"C1Top", {u""}, S_OK, "''", {}},
           {u"PlugAcct", {u""}, S_OK, "'ICPlug'", {}},
           {u"ICPTopMember", {u""}, S_OK, "'[ICP Entities]'", {}}});
}

// The two methods differ when there is no account: XBRLTags succeeds with an empty text, Decimal
// fails with QXV_E_BAD_ACCOUNT. Both leave the accounts component unasked.
TEST_F(AccountsTest, XBRLTagsAndDecimals) {
  // A failing accounts call is hidden behind QXV_E_XBRLTAGS in XBRLTags, but comes through Decimal
  // with its code unchanged.
  RunRows(u"Account", kFile,
          {
              {u"XBRLTags", {u"Sales"}, S_OK, "'us-gaap:Revenues'", {}},
              {u"XBRLTags", {u"Units"}, S_OK, "''", {}},
              {u"XBRLTags", {u""}, S_OK, "''", {}, nullptr, {"IQxvDSAccounts::GetXBRLTags"}},
              {u"XBRLTags", {u"NoSuch"}, QXV_E_XBRLTAGS, "(empty)", {kBadNoSuch, QxRep(QXV_E_XBRLTAGS, 1, "")}},
              {u"XBRLTags", {u"Sales"}, QXV_E_XBRLTAGS, "(empty)", {QxRep(QXV_E_XBRLTAGS, 1, "")},
               "IQxvDSAccounts::GetXBRLTags"},
              {u"Decimal", {u"Price"}, S_OK, "2", {}},
              {u"Decimal", {u"AvgRate"}, S_OK, "6", {}},
              {u"Decimal", {u"Cash"}, S_OK, "2", {}},
              // A label that fails keeps its own code; no current account is a label not found.
              {u"Decimal", {u"NoSuch"}, QXV_E_ICPTOPMEMBER, "(empty)", {kBadNoSuch, QxRep(QXV_E_ICPTOPMEMBER, 1, "")}},
              {u"Decimal", {u""}, QXV_E_BAD_ACCOUNT, "(empty)", {QxRep(QXV_E_BAD_ACCOUNT, 1, "")}, nullptr,
               {"IQxvDSAccounts::GetNumDecimals"}},
              {u"Decimal", {u"Price"}, kQxInjected, "(empty)", {QxRep(kQxInjected, 1, 0, "")},
               "IQxvDSAccounts::GetNumDecimals"},
          });
  // Decimal of the empty label fails in the table above; with Price as the current account it
  // gives 2, the same as the row that names Price.
  SetSource(kPrice, {0, 0, 0, 0});
  RunRows(u"Account", kFile, {{u"Decimal", {u""}, S_OK, "2", {}}, {u"C1Top", {u""}, S_OK, "'TotalProducts'", {}}});
  // Units would not do here: its tags are blank, the same answer as for no account.
  SetSource(kSales, {0, 0, 0, 0});
  RunRows(u"Account", kFile, {{u"XBRLTags", {u""}, S_OK, "'us-gaap:Revenues'", {}}});
}

// What a script cannot see through IDispatch: the out value at its preset
// after a refusal or a failure, and the refusal of a null out-pointer.
TEST_F(AccountsTest, OutValuesAfterARefusalOrAFailure) {
  // Called as a plain C++ object, so that the test owns the out variables and can look at them
  // after a failed call.
  CQxvRulesOMAccounts& a = *m_rules->m_pAccountObj;
  TestBstr sales(u"Sales"), bad(u"NoSuch"), empty(u"");
  // A marker that is neither null nor a real string. It is only compared, never read or freed, and
  // a null afterwards proves that the method wrote its preset.
  BSTR text = reinterpret_cast<BSTR>(1);
  // 77 is none of the presets, which are 0 or -1, so a value left untouched is told apart from one
  // that was written.
  SHORT s = 77;
  LONG n = 77;
  // Neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, which is 0.
  VARIANT_BOOL b = 77;
  // The labels in these three calls are valid, so the null pointer alone accounts for the refusal.
  EXPECT_HR(E_POINTER, a.AccountType(sales.Get(), nullptr));
  EXPECT_HR(E_POINTER, a.Decimal(sales.Get(), nullptr));
  EXPECT_HR(E_POINTER, a.IsBase(empty.Get(), sales.Get(), nullptr));
  EXPECT_HR(QXV_E_UD1, a.UD1(bad.Get(), &text));
  EXPECT_EQ(text, nullptr);
  // The preset of Decimal is 0, unlike that of AccountTypeID further down, which is -1.
  EXPECT_HR(QXV_E_ICPTOPMEMBER, a.Decimal(bad.Get(), &s));
  EXPECT_EQ(s, 0);
  EXPECT_HR(QXV_E_IDFROMMEMBER, a.SubmissionGroup(bad.Get(), &n));
  EXPECT_EQ(n, 0);
  // Sales has no children, so the member passes and the parent lookup is what fails. The result
  // must be back at FALSE by then, or a caller that ignores the code would read a base member.
  EXPECT_HR(QXV_E_ISBASE, a.IsBase(bad.Get(), sales.Get(), &b));
  EXPECT_EQ(b, VARIANT_FALSE) << "TRUE was set before the parent failed";
  // Decimal has left 0 here; the marker is set again so that the -1 below can only come from the
  // next call.
  s = 77;
  // The label is found, so the call gets past the lookup, which would have ended in S_OK, and
  // reaches the operation that fails.
  QxMemFailOperation("IQxvDSAccounts::GetAccountType", kQxInjected);
  EXPECT_HR(kQxInjected, a.AccountTypeID(sales.Get(), &s));
  EXPECT_EQ(s, -1) << "what the accounts component left";

  // No current account and no empty text to be had: each method reports its own line.
  a.m_lCurrentMemberID = -1;
  // A set, so that equal line numbers collapse: two methods that report one shared line would
  // leave a size of 1, not 2.
  std::set<LONG> lines;
  // UD1 and UD2 have the same signature, which lets one loop call both through a pointer to
  // member.
  for (auto ud : {&CQxvRulesOMAccounts::UD1, &CQxvRulesOMAccounts::UD2}) {
    // Each pass starts with no reports, so the single one expected below belongs to this call.
    ClearReports();
    // Even the empty text given for no current account has to be allocated, which is the step made
    // to fail here.
    QxTestInjectFault(QxFault::Allocation, 0);
    EXPECT_HR(E_OUTOFMEMORY, (a.*ud)(empty.Get(), &text));
    // Cleared straight after the call, before the checks, so that the fault does not outlast what
    // it is meant to hit.
    QxTestClearFaults();
    EXPECT_EQ(text, nullptr);
    // An ASSERT and not an EXPECT, because the next line reads the first report and must not run
    // on an empty list.
    ASSERT_EQ(Reports().size(), 1u);
    lines.insert(Reports()[0].line);
  }
  EXPECT_EQ(lines.size(), 2u) << "not the line of the shared method body";
  // Drops the report of the last pass, which would otherwise make the final check for no reports
  // fail.
  ClearReports();

  // Not initialised: E_UNEXPECTED, the preset, no report.
  a.Uninitialize();
  // The loop left a null here, so without the marker the check for null below would prove nothing.
  text = reinterpret_cast<BSTR>(1);
  // The label is a valid one, so the refusal comes from the object's state and not from the
  // lookup.
  EXPECT_HR(E_UNEXPECTED, a.PlugAcct(sales.Get(), &text));
  EXPECT_EQ(text, nullptr);
  s = 77;
  EXPECT_HR(E_UNEXPECTED, a.AccountTypeID(sales.Get(), &s));
  // The preset is written although the object refuses to work, so a caller sees "not found" and
  // not a leftover value.
  EXPECT_EQ(s, -1);
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
