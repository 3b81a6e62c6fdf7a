// QX.View as a rule script calls it by name: view labels and IDs, and the
// current view, which no host call sets.
#include "Dimensions/CQxvRulesOMViews.h"
#include "DimensionScriptFixture.h"

namespace {

constexpr const char* kFile = "CQxvRulesOMViews.cpp";

class ViewsTest : public DimensionScriptTest {};

TEST_F(ViewsTest, LabelsIDsAndTheCurrentView) {
  RunRows(u"View", kFile,
          {
              {u"IDFromMember", {u"YTD"}, S_OK, "2", {}},
              {u"IDFromMember", {u"periodic"}, S_OK, "1", {}},
              {u"IDFromMember", {u""}, S_OK, "0", {}},
              {u"IDFromMember", {u"none"}, S_OK, "0", {}},
              {u"IDFromMember", {u"ALL"}, S_OK, "-2", {}},
              {u"IDFromMember", {u"anyone"}, S_OK, "-3", {}},
              {u"IDFromMember", {u"NoSuch"}, QXV_E_IDFROMMEMBER, "(empty)",
               {QxRep(QXV_E_BAD_VALUE, 1, "NoSuch"), QxRep(QXV_E_IDFROMMEMBER, 1, "")}},
              {u"MemberFromID", {1}, S_OK, "'Periodic'", {}},
              {u"MemberFromID", {99}, QXV_E_MEMBERFROMID, "(empty)",
               {QxRep(E_INVALIDARG, 0, ""), QxRep(QXV_E_MEMBERFROMID, 1, "")}},
              // The data unit has no view: the empty text, without asking the tree for view -1.
              {u"Member", {}, S_OK, "''", {}, nullptr, {"IQxvDSTreeInfo::GetItemLabel"}},
          });
  // A view written into the object is kept until its reset, which forgets it.
  CQxvRulesOMViews& views = *m_rules->m_pViewObj;
  views.m_lCurrentMemberID = 2;
  RunRows(u"View", kFile,
          {{u"Member", {}, S_OK, "'YTD'", {}},
           {u"Member", {}, QXV_E_MEMBER, "(empty)", {QxRep(QXV_E_MEMBER, 1, "")}, "IQxvDSTreeInfo::GetItemLabel[View]"}});
  views.Uninitialize();
  EXPECT_EQ(views.m_lCurrentMemberID, -1);
  QxComPtr<IQxvDSMetadata> metadata;
  ASSERT_HR(S_OK, m_server->Metadata()->QueryInterface(IID_IQxvDSMetadata, metadata.PutVoid()));
  ASSERT_HR(S_OK, views.Initialize(metadata.Get()));
  RunRows(u"View", kFile, {{u"Member", {}, S_OK, "''", {}}});
  // A new object starts without a view.
  EXPECT_EQ(QxvMakeObject<CQxvRulesOMViews>()->m_lCurrentMemberID, -1);
}

}  // namespace
