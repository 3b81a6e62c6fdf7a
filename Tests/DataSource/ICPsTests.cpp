// QX.ICP as a rule script calls it by name: labels, IDs and submission groups
// of the intercompany partners of the sample application.
#include "Dimensions/CQxvRulesOMICPs.h"
#include "DimensionScriptFixture.h"

namespace {

using namespace qx_sample;

constexpr const char* kFile = "CQxvRulesOMICPs.cpp";

class ICPsTest : public DimensionScriptTest {};

TEST_F(ICPsTest, LabelsIDsAndSubmissionGroups) {
  const std::string bad = QxRep(QXV_E_BAD_ICP, 1, "NoSuch");
  RunRows(u"ICP", kFile,
          {
              {u"IDFromMember", {u"Germany"}, S_OK, std::to_string(kGermany), {}},
              // The empty label is the system member [ICP None], without asking the tree.
              {u"IDFromMember", {u""}, S_OK, std::to_string(kQxvICPNone), {}, nullptr,
               {"IQxvDSTreeInfo::GetItemID"}},
              // No special labels besides the empty one.
              {u"IDFromMember", {u"NONE"}, QXV_E_IDFROMMEMBER, "(empty)",
               {QxRep(QXV_E_BAD_ICP, 1, "NONE"), QxRep(QXV_E_IDFROMMEMBER, 1, "")}},
              {u"MemberFromID", {static_cast<int>(kQxvICPEntities)}, S_OK, "'[ICP Entities]'", {}},
              {u"MemberFromID", {999}, QXV_E_MEMBERFROMID, "(empty)",
               {QxRep(E_INVALIDARG, 0, ""), QxRep(QXV_E_MEMBERFROMID, 1, "")}},

              {u"SubmissionGroup", {u"Germany"}, S_OK, "2", {}},
              {u"SubmissionGroup", {u"[ICP Top]"}, S_OK, "1", {}},
              // An empty label asks for [ICP None].
              {u"SubmissionGroup", {u""}, S_OK, "1", {}},
              {u"SubmissionGroup", {u"NoSuch"}, QXV_E_IDFROMMEMBER, "(empty)",
               {bad, QxRep(QXV_E_IDFROMMEMBER, 1, "")}, nullptr, {"IQxvDSICPs::GetSubmissionGroup"}},
              {u"SubmissionGroup", {u"Germany"}, kQxInjected, "(empty)", {QxRep(kQxInjected, 0, "")},
               "IQxvDSICPs::GetSubmissionGroup"},
              {u"SubmissionGroup", {u"Germany"}, QXV_E_IDFROMMEMBER, "(empty)",
               {QxRep(QXV_E_BAD_ICP, 1, "Germany"), QxRep(QXV_E_IDFROMMEMBER, 1, "")}, "IQxvDSTreeInfo::GetItemID[ICP]"},
          });
}

}  // namespace
