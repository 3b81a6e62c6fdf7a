// MemMemberListScript.h - an application's member-list script, run through a
// rules object as the server runs it.
//
// The server asks the script, one dimension at a time, which lists it
// defines, and for each list which members it holds at a dynamic point of
// view (scenario, year, period, entity; -1 for none). The rules object
// carries the protocol: SetDimensionID, the script's routine that calls
// QX.SetMemberLists, GetMemberLists; then per list SetMemberListIDAndDynamicPOV,
// the routine that adds the members (QX.AddMemberToList, QX.AddEntityToList,
// ...), GetMembersInList; ClearMemberListVariables before each step.
//
// The stand-in host has no script engine, so it cannot branch on
// QX.Dimension or QX.MemberListID: a script gives one routine per dimension
// and one per list instead, named after the dimension as QX.Dimension names
// it and after the list:
//
//   Sub EnumMemberLists_Entity()                   the lists of the Entity dimension
//   Sub EnumMembersInList_Entity_Regions()         the members of its list Regions
//
// A dimension without an EnumMemberLists_ routine has no lists. The object is
// driven by one thread at a time (the member-list service holds a lock).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QxPlatform.h"
#include "QxvDSRulesOMInterfaces.h"

struct QxvRuleFile;
struct QxvRuleRoutine;

class CMemMemberListScript {
 public:
  // The script (read already; name is its file name for messages) and a
  // rules object initialised against the application, held with a reference.
  CMemMemberListScript(std::shared_ptr<const QxvRuleFile> script, std::string name, IQxvDSRulesOMInit* rules);
  ~CMemMemberListScript();
  CMemMemberListScript(const CMemMemberListScript&) = delete;
  CMemMemberListScript& operator=(const CMemMemberListScript&) = delete;

  // The names of the lists of dimension dim (0 to 11), list k at index k - 1,
  // and the dimension's name as QX.Dimension gives it. A failing step answers
  // its HRESULT with *error saying which; the names are then empty.
  HRESULT ListNames(LONG dim, std::vector<std::u16string>* names, std::u16string* dimension, std::string* error);
  // The members of list k (its name as the script declared it) of dimension
  // dim at the dynamic point of view, with the parent of each (-1 for none;
  // only the Entity dimension has parents). Failures as ListNames; a list
  // without its routine is E_FAIL.
  HRESULT Members(LONG dim, LONG k, const std::u16string& name, LONG scenario, LONG year, LONG period, LONG entity,
                  std::vector<LONG>* members, std::vector<LONG>* parents, std::string* error);

 private:
  // Runs a routine's statements through QX until one fails.
  HRESULT Run(const QxvRuleRoutine& routine, std::string* error);
  // ClearMemberListVariables, then SetDimensionID and QX.Dimension.
  HRESULT Begin(LONG dim, std::u16string* dimension, std::string* error);
  // ClearMemberListVariables after a dimension's names or a list's members
  // were read; its failure fails the step, so that no failure the component
  // reported passes for a list answered.
  HRESULT End(std::string* error);

  std::shared_ptr<const QxvRuleFile> m_script;
  std::string m_name;
  QxComPtr<IQxvDSRulesOMInit> m_rules;
  QxComPtr<IQxvDSRulesOM> m_qx;
  QxComPtr<IDispatch> m_dispatch;
};

// The sample application's member-list script (samples/sample-memberlists.vbs).
std::string QxMemSampleMemberListScript();
