// QxMemberListKeywords.h - the keywords a List method takes in place of a
// member list's name (`QX.Custom1.List "", "[Base]"`): the component matches
// them, and the host offers the one meant for a list that does not exist.
//
// It needs the standard library only.
#pragma once

// ORDER: the component's keyword table (QxvRulesOMList.cpp) pairs each with
// what it lists, in this order, which is the order List tests them in.
inline constexpr const char16_t* kQxMemberListKeywords[] = {
    u"[Base]",    u"[Children]",      u"[Descendants]", u"[Hierarchy]",
    u"[Parents]", u"[Ancestors]",     u"[System]",      u"[ConsolMethods]",
    u"[Currencies]", u"[Adjustment Entities]", u"[Parent Adjustment Entities]",
    u"[Supports Process Management]",
};
