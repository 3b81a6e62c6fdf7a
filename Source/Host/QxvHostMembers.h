// QxvHostMembers.h - what an object tells of the members a script may call on it (its type
// information), and what a chain of calls gets wrong about them, which `run` and `validate` say alike.
#pragma once

#include <string>
#include <vector>

#include "QxPlatform.h"
#include "QxvRuleFile.h"

struct QxvHostMember {
  std::string name;
  WORD kind = 0;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
  int args = 0;   // the arguments a script passes
  VARTYPE result = VT_EMPTY;  // the type of the value it answers: VT_DISPATCH an object, VT_VARIANT any
};
// The members `object` describes in its type information; none when it has none.
std::vector<QxvHostMember> QxvHostMembersOf(IDispatch* object);

// The links of a statement's chain as QxvRuleChainSink gives them.
std::vector<QxvRuleChainLink> QxvHostChainLinks(const std::vector<QxvRuleCall>& chain);

// What a chain of calls on `root` (named `rootName` in the text) gets wrong, for the first link that
// does: a name its object does not have ("QX has no property or method Exq (did you mean 'Exp'?)"), a
// number of arguments the member does not take ("QX.GetCellNoData takes 2 arguments, not 1"), or a
// member after one that answers no object ("QX.Entity.NumBase answers a number, not an object with
// members"). Empty when each link it can follow is sound: it follows a property written without
// arguments that answers an object, by getting it, and stops after any other link.
std::string QxvHostChainMistake(IDispatch* root, const std::string& rootName,
                                const std::vector<QxvRuleChainLink>& links);
