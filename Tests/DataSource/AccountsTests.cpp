// QX.Account as a rule script calls it by name: the attributes, counts and
// relations of accounts of the sample application, for a label, the current
// account, a label the dimension does not have and a failing sibling.
#include "CQxvRulesOMAccounts.h"
#include "DimensionScriptFixture.h"

namespace {

using namespace qx_sample;

constexpr const char* kFile = "CQxvRulesOMAccounts.cpp";
const std::string kBadNoSuch = QxRep(QXV_E_BAD_ACCOUNT, 1, "NoSuch");

class AccountsTest : public DimensionScriptTest {
 protected:
  LONG TreeCount(HRESULT (IQxvDSTreeInfo::*count)(LONG, LONG*)) {
    QxComPtr<IUnknown> accounts;
    QxComPtr<IQxvDSTreeInfo> tree;
    QxComPtr<IQxvDSMetadata> metadata;
    EXPECT_HR(S_OK, m_server->Metadata()->QueryInterface(IID_IQxvDSMetadata, metadata.PutVoid()));
    EXPECT_HR(S_OK, metadata->GetAccounts(accounts.Put()));
    EXPECT_HR(S_OK, accounts->QueryInterface(IID_IQxvDSTreeInfo, tree.PutVoid()));
    LONG n = -1;
    EXPECT_HR(S_OK, (tree.Get()->*count)(-1, &n));
    return n;
  }
};

TEST_F(AccountsTest, CountsOfAnAccount) {
  const std::string tops = std::to_string(TreeCount(&IQxvDSTreeInfo::GetNumChildren));
  const std::string all = std::to_string(TreeCount(&IQxvDSTreeInfo::GetNumDescendants));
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
  RunRows(u"Account", kFile, {{u"NumChild", {u""}, S_OK, "2", {}}, {u"NumBase", {u""}, S_OK, "2", {}}});
}

TEST_F(AccountsTest, UserDefinedTextsSecurityClassAndSubmissionGroup) {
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
  SetSource(kHeadcount, {0, 0, 0, 0});
  RunRows(u"Account", kFile,
          {{u"UD1", {u""}, S_OK, "'FTE'", {}},
           {u"SecurityClass", {u""}, S_OK, "'HR'", {}},
           // Still not the current account.
           {u"SubmissionGroup", {u""}, E_INVALIDARG, "(empty)", {QxRep(E_INVALIDARG, 0, "")}}});
}

TEST_F(AccountsTest, RelationsOfTwoAccounts) {
  const char* kTreeDescendant = "IQxvDSTreeInfo::IsDescendant[Account]";
  const char* kTreeChild = "IQxvDSTreeInfo::IsChild[Account]";
  const char* kHasChildren = "IQxvDSTreeInfo::HasChildren[Account]";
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
  SetSource(kSales, {0, 0, 0, 0});
  RunRows(u"Account", kFile,
          {{u"IsDescendant", {u"EBIT", u""}, S_OK, "TRUE", {}},
           {u"IsChild", {u"GrossMargin", u""}, S_OK, "TRUE", {}},
           {u"IsBase", {u"", u""}, S_OK, "TRUE", {}}});
}

}  // namespace
