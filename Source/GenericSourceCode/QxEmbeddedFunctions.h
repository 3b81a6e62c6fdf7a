// QxEmbeddedFunctions.h - the 28 functions of QX that a rule expression may
// embed (`A#Forecast = A#Sales / QX.Entity.NumBase("Group")`), with the
// arguments each takes: the component evaluates a call by the number of its
// entry, and the host names the function a statement calls wrongly.
//
// It needs the standard library only.
#pragma once

#include <cstddef>
#include <iterator>

struct QxEmbeddedFunction {
  const char16_t* name;     // as the evaluator matches it, ignoring case
  const char* shownName;    // as a rule author writes it
  size_t minArgs, maxArgs;  // the arguments it takes; 0 to kQxAnyArgs where it does not look at them
};

inline constexpr size_t kQxAnyArgs = ~size_t{0};

// ORDER: the evaluator selects by entry number, and the first name that
// begins a call wins, so that a name standing before a name it begins
// (QX.ENTITY.SUMFROMBASE before QX.ENTITY.SUM) is found first.
inline constexpr QxEmbeddedFunction kQxEmbeddedFunctions[] = {
    {u"QX.PERIOD.NUMBER", "QX.Period.Number", 0, kQxAnyArgs},
    {u"QX.ENTITY.NUMCHILD", "QX.Entity.NumChild", 1, 1},
    {u"QX.PARENT.NUMCHILD", "QX.Parent.NumChild", 1, 1},
    {u"QX.ACCOUNT.NUMCHILD", "QX.Account.NumChild", 1, 1},
    {u"QX.CUSTOM1.NUMCHILD", "QX.Custom1.NumChild", 1, 1},
    {u"QX.CUSTOM2.NUMCHILD", "QX.Custom2.NumChild", 1, 1},
    {u"QX.CUSTOM3.NUMCHILD", "QX.Custom3.NumChild", 1, 1},
    {u"QX.CUSTOM4.NUMCHILD", "QX.Custom4.NumChild", 1, 1},
    {u"QX.ENTITY.NUMBASE", "QX.Entity.NumBase", 1, 1},
    {u"QX.PARENT.NUMBASE", "QX.Parent.NumBase", 1, 1},
    {u"QX.ACCOUNT.NUMBASE", "QX.Account.NumBase", 1, 1},
    {u"QX.CUSTOM1.NUMBASE", "QX.Custom1.NumBase", 1, 1},
    {u"QX.CUSTOM2.NUMBASE", "QX.Custom2.NumBase", 1, 1},
    {u"QX.CUSTOM3.NUMBASE", "QX.Custom3.NumBase", 1, 1},
    {u"QX.CUSTOM4.NUMBASE", "QX.Custom4.NumBase", 1, 1},
    {u"QX.ENTITY.NUMDESCENDANT", "QX.Entity.NumDescendant", 1, 1},
    {u"QX.PARENT.NUMDESCENDANT", "QX.Parent.NumDescendant", 1, 1},
    {u"QX.ACCOUNT.NUMDESCENDANT", "QX.Account.NumDescendant", 1, 1},
    {u"QX.CUSTOM1.NUMDESCENDANT", "QX.Custom1.NumDescendant", 1, 1},
    {u"QX.CUSTOM2.NUMDESCENDANT", "QX.Custom2.NumDescendant", 1, 1},
    {u"QX.CUSTOM3.NUMDESCENDANT", "QX.Custom3.NumDescendant", 1, 1},
    {u"QX.CUSTOM4.NUMDESCENDANT", "QX.Custom4.NumDescendant", 1, 1},
    {u"QX.ENTITY.SUMFROMBASE", "QX.Entity.SumFromBase", 1, 2},
    {u"QX.ENTITY.SUMFROMLIST", "QX.Entity.SumFromList", 1, 2},
    {u"QX.ENTITY.SUM", "QX.Entity.Sum", 1, 1},
    {u"QX.VIEW.PERIODNUMBER", "QX.View.PeriodNumber", 0, kQxAnyArgs},
    {u"QX.PERIOD.NUMPERINGEN", "QX.Period.NumPerInGen", 0, kQxAnyArgs},
    {u"QX.PERIOD.NUMBASE", "QX.Period.NumBase", 1, 1},
};
inline constexpr int kQxNumEmbeddedFunctions = static_cast<int>(std::size(kQxEmbeddedFunctions));
static_assert(kQxNumEmbeddedFunctions == 28);
