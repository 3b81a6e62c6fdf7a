// CQxvDSRulesOMRuleFunctions.cpp - the rule-function table of the rule-file check.
//
// One row per QX function that the check recognises: the call as written,
// whether it is checked by calling the real method, its argument count and
// the kind of each argument. A function of a dimension object takes the
// member kind of its object (Entity and Parent 4, Account 5, Custom1 to
// Custom4 6 to 9, Scenario 10, Period 11, Currency 16, Node 2) unless its
// row says otherwise: QX.Period.NumBase takes "" for the current period (37)
// and the node POV of QX.Node.List may be "@POV" (2), as the methods accept. Constant data, shared by every rules object.
#include "Validation/CQxvDSRulesOMValidateVBScript.h"

// ORDER: the finder takes the first row that matches; rows are never
// reordered. The table test lists every row with its columns.
const RULE_FUNCTION g_ruleFunctions[kQxvNumRuleFunctions] = {
    {u"QX.Exp", TRUE, 1, {QXV_ARG_NONE}},  // 0
    {u"QX.Con", TRUE, 3, {QXV_ARG_NONE, QXV_ARG_NONE, QXV_ARG_NONE}},  // 1
    {u"QX.GetCell", FALSE, 1, {QXV_ARG_POV}},  // 2
    {u"QX.TransPeriodic", TRUE, 4, {QXV_ARG_POV, QXV_ARG_POV, QXV_ARG_POV, QXV_ARG_POV}},  // 3
    {u"QX.Trans", TRUE, 4, {QXV_ARG_POV, QXV_ARG_POV, QXV_ARG_POV, QXV_ARG_POV}},  // 4
    {u"QX.Node.PCon", FALSE, 1, {QXV_ARG_NODE_POV}},  // 5
    {u"QX.Node.Method", FALSE, 1, {QXV_ARG_NODE_POV}},  // 6
    {u"QX.GetCellNoData", FALSE, 2, {QXV_ARG_POV, QXV_ARG_NONE}},  // 7
    {u"QX.Clear", FALSE, 1, {QXV_ARG_POV}},  // 8
    {u"QX.NoInput", TRUE, 1, {QXV_ARG_POV}},  // 9
    {u"QX.Input", TRUE, 1, {QXV_ARG_POV}},  // 10
    {u"QX.OpenDataUnit", FALSE, 1, {QXV_ARG_POV}},  // 11
    {u"QX.ImpactFutureStatus", FALSE, 1, {QXV_ARG_POV}},  // 12
    {u"QX.Scenario.NumPeriods", FALSE, 1, {QXV_ARG_SCENARIO}},  // 13
    {u"QX.Account.UD1", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 14
    {u"QX.Account.UD2", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 15
    {u"QX.Account.UD3", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 16
    {u"QX.Scenario.UD1", FALSE, 1, {QXV_ARG_SCENARIO}},  // 17
    {u"QX.Scenario.UD2", FALSE, 1, {QXV_ARG_SCENARIO}},  // 18
    {u"QX.Scenario.UD3", FALSE, 1, {QXV_ARG_SCENARIO}},  // 19
    {u"QX.Entity.UD1", FALSE, 1, {QXV_ARG_ENTITY}},  // 20
    {u"QX.Entity.UD2", FALSE, 1, {QXV_ARG_ENTITY}},  // 21
    {u"QX.Entity.UD3", FALSE, 1, {QXV_ARG_ENTITY}},  // 22
    {u"QX.Parent.UD1", FALSE, 1, {QXV_ARG_ENTITY}},  // 23
    {u"QX.Parent.UD2", FALSE, 1, {QXV_ARG_ENTITY}},  // 24
    {u"QX.Parent.UD3", FALSE, 1, {QXV_ARG_ENTITY}},  // 25
    {u"QX.Custom1.UD1", FALSE, 1, {QXV_ARG_CUSTOM1}},  // 26
    {u"QX.Custom1.UD2", FALSE, 1, {QXV_ARG_CUSTOM1}},  // 27
    {u"QX.Custom1.UD3", FALSE, 1, {QXV_ARG_CUSTOM1}},  // 28
    {u"QX.Custom2.UD1", FALSE, 1, {QXV_ARG_CUSTOM2}},  // 29
    {u"QX.Custom2.UD2", FALSE, 1, {QXV_ARG_CUSTOM2}},  // 30
    {u"QX.Custom2.UD3", FALSE, 1, {QXV_ARG_CUSTOM2}},  // 31
    {u"QX.Custom3.UD1", FALSE, 1, {QXV_ARG_CUSTOM3}},  // 32
    {u"QX.Custom3.UD2", FALSE, 1, {QXV_ARG_CUSTOM3}},  // 33
    {u"QX.Custom3.UD3", FALSE, 1, {QXV_ARG_CUSTOM3}},  // 34
    {u"QX.Custom4.UD1", FALSE, 1, {QXV_ARG_CUSTOM4}},  // 35
    {u"QX.Custom4.UD2", FALSE, 1, {QXV_ARG_CUSTOM4}},  // 36
    {u"QX.Custom4.UD3", FALSE, 1, {QXV_ARG_CUSTOM4}},  // 37
    {u"QX.Account.NumBase", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 38
    {u"QX.Period.NumBase", FALSE, 1, {QXV_ARG_PERIOD_OR_CURRENT}},  // 39: "" is the current period
    {u"QX.Entity.NumBase", FALSE, 1, {QXV_ARG_ENTITY}},  // 40
    {u"QX.Parent.NumBase", FALSE, 1, {QXV_ARG_ENTITY}},  // 41
    {u"QX.Custom1.NumBase", FALSE, 1, {QXV_ARG_CUSTOM1}},  // 42
    {u"QX.Custom2.NumBase", FALSE, 1, {QXV_ARG_CUSTOM2}},  // 43
    {u"QX.Custom3.NumBase", FALSE, 1, {QXV_ARG_CUSTOM3}},  // 44
    {u"QX.Custom4.NumBase", FALSE, 1, {QXV_ARG_CUSTOM4}},  // 45
    {u"QX.Node.NumBase", FALSE, 1, {QXV_ARG_NODE_POV}},  // 46
    {u"QX.Account.NumDep", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 47
    {u"QX.Entity.NumDep", FALSE, 1, {QXV_ARG_ENTITY}},  // 48
    {u"QX.Parent.NumDep", FALSE, 1, {QXV_ARG_ENTITY}},  // 49
    {u"QX.Custom1.NumDep", FALSE, 1, {QXV_ARG_CUSTOM1}},  // 50
    {u"QX.Custom2.NumDep", FALSE, 1, {QXV_ARG_CUSTOM2}},  // 51
    {u"QX.Custom3.NumDep", FALSE, 1, {QXV_ARG_CUSTOM3}},  // 52
    {u"QX.Custom4.NumDep", FALSE, 1, {QXV_ARG_CUSTOM4}},  // 53
    {u"QX.Node.NumDep", FALSE, 1, {QXV_ARG_POV}},  // 54
    {u"QX.Account.NumChild", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 55
    {u"QX.Entity.NumChild", FALSE, 1, {QXV_ARG_ENTITY}},  // 56
    {u"QX.Parent.NumChild", FALSE, 1, {QXV_ARG_ENTITY}},  // 57
    {u"QX.Custom1.NumChild", FALSE, 1, {QXV_ARG_CUSTOM1}},  // 58
    {u"QX.Custom2.NumChild", FALSE, 1, {QXV_ARG_CUSTOM2}},  // 59
    {u"QX.Custom3.NumChild", FALSE, 1, {QXV_ARG_CUSTOM3}},  // 60
    {u"QX.Custom4.NumChild", FALSE, 1, {QXV_ARG_CUSTOM4}},  // 61
    {u"QX.Node.NumChild", FALSE, 1, {QXV_ARG_NODE_POV}},  // 62
    {u"QX.Account.NumDescendant", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 63
    {u"QX.Entity.NumDescendant", FALSE, 1, {QXV_ARG_ENTITY}},  // 64
    {u"QX.Parent.NumDescendant", FALSE, 1, {QXV_ARG_ENTITY}},  // 65
    {u"QX.Custom1.NumDescendant", FALSE, 1, {QXV_ARG_CUSTOM1}},  // 66
    {u"QX.Custom2.NumDescendant", FALSE, 1, {QXV_ARG_CUSTOM2}},  // 67
    {u"QX.Custom3.NumDescendant", FALSE, 1, {QXV_ARG_CUSTOM3}},  // 68
    {u"QX.Custom4.NumDescendant", FALSE, 1, {QXV_ARG_CUSTOM4}},  // 69
    {u"QX.Node.NumDescendant", FALSE, 1, {QXV_ARG_NODE_POV}},  // 70
    {u"QX.Entity.SumFromBase", FALSE, 2, {QXV_ARG_POV, QXV_ARG_ENTITY}},  // 71
    {u"QX.Parent.SumFromBase", FALSE, 2, {QXV_ARG_POV, QXV_ARG_ENTITY}},  // 72
    {u"QX.Entity.SumFromList", FALSE, 2, {QXV_ARG_POV, QXV_ARG_ENTITY_LIST}},  // 73
    {u"QX.Parent.SumFromList", FALSE, 2, {QXV_ARG_POV, QXV_ARG_ENTITY_LIST}},  // 74
    {u"QX.Account.List", FALSE, 2, {QXV_ARG_ACCOUNT_TOP, QXV_ARG_ACCOUNT_LIST}},  // 75
    {u"QX.Custom1.List", FALSE, 2, {QXV_ARG_CUSTOM1_TOP, QXV_ARG_CUSTOM1_LIST}},  // 76
    {u"QX.Custom2.List", FALSE, 2, {QXV_ARG_CUSTOM2_TOP, QXV_ARG_CUSTOM2_LIST}},  // 77
    {u"QX.Custom3.List", FALSE, 2, {QXV_ARG_CUSTOM3_TOP, QXV_ARG_CUSTOM3_LIST}},  // 78
    {u"QX.Custom4.List", FALSE, 2, {QXV_ARG_CUSTOM4_TOP, QXV_ARG_CUSTOM4_LIST}},  // 79
    {u"QX.Entity.List", FALSE, 2, {QXV_ARG_ENTITY_TOP, QXV_ARG_ENTITY_LIST}},  // 80
    {u"QX.ICP.List", FALSE, 2, {QXV_ARG_ICP_TOP, QXV_ARG_ICP_LIST}},  // 81
    {u"QX.Node.List", FALSE, 3, {QXV_ARG_ENTITY_TOP, QXV_ARG_ENTITY_LIST, QXV_ARG_NODE_POV}},  // 82: takes "@POV"
    {u"QX.Scenario.List", FALSE, 2, {QXV_ARG_SCENARIO_TOP, QXV_ARG_SCENARIO_LIST}},  // 83
    {u"QX.GetRate", TRUE, 1, {QXV_ARG_POV}},  // 84
    {u"QX.Entity.Holding", FALSE, 1, {QXV_ARG_ENTITY}},  // 85
    {u"QX.Parent.Holding", FALSE, 1, {QXV_ARG_ENTITY}},  // 86
    {u"QX.Account.IsDescendant", FALSE, 2, {QXV_ARG_ACCOUNT, QXV_ARG_ACCOUNT}},  // 87
    {u"QX.Custom1.IsDescendant", FALSE, 2, {QXV_ARG_CUSTOM1, QXV_ARG_CUSTOM1}},  // 88
    {u"QX.Custom2.IsDescendant", FALSE, 2, {QXV_ARG_CUSTOM2, QXV_ARG_CUSTOM2}},  // 89
    {u"QX.Custom3.IsDescendant", FALSE, 2, {QXV_ARG_CUSTOM3, QXV_ARG_CUSTOM3}},  // 90
    {u"QX.Custom4.IsDescendant", FALSE, 2, {QXV_ARG_CUSTOM4, QXV_ARG_CUSTOM4}},  // 91
    {u"QX.Entity.IsDescendant", FALSE, 2, {QXV_ARG_ENTITY, QXV_ARG_ENTITY}},  // 92
    {u"QX.Parent.IsDescendant", FALSE, 2, {QXV_ARG_ENTITY, QXV_ARG_ENTITY}},  // 93
    {u"QX.Node.IsDescendant", FALSE, 3, {QXV_ARG_ENTITY, QXV_ARG_ENTITY, QXV_ARG_POV}},  // 94
    {u"QX.Account.IsBase", FALSE, 2, {QXV_ARG_ACCOUNT, QXV_ARG_ACCOUNT}},  // 95
    {u"QX.Custom1.IsBase", FALSE, 2, {QXV_ARG_CUSTOM1, QXV_ARG_CUSTOM1}},  // 96
    {u"QX.Custom2.IsBase", FALSE, 2, {QXV_ARG_CUSTOM2, QXV_ARG_CUSTOM2}},  // 97
    {u"QX.Custom3.IsBase", FALSE, 2, {QXV_ARG_CUSTOM3, QXV_ARG_CUSTOM3}},  // 98
    {u"QX.Custom4.IsBase", FALSE, 2, {QXV_ARG_CUSTOM4, QXV_ARG_CUSTOM4}},  // 99
    {u"QX.Entity.IsBase", FALSE, 2, {QXV_ARG_ENTITY, QXV_ARG_ENTITY}},  // 100
    {u"QX.Parent.IsBase", FALSE, 2, {QXV_ARG_ENTITY, QXV_ARG_ENTITY}},  // 101
    {u"QX.Node.IsBase", FALSE, 3, {QXV_ARG_ENTITY, QXV_ARG_ENTITY, QXV_ARG_POV}},  // 102
    {u"QX.Account.IsChild", FALSE, 2, {QXV_ARG_ACCOUNT, QXV_ARG_ACCOUNT}},  // 103
    {u"QX.Custom1.IsChild", FALSE, 2, {QXV_ARG_CUSTOM1, QXV_ARG_CUSTOM1}},  // 104
    {u"QX.Custom2.IsChild", FALSE, 2, {QXV_ARG_CUSTOM2, QXV_ARG_CUSTOM2}},  // 105
    {u"QX.Custom3.IsChild", FALSE, 2, {QXV_ARG_CUSTOM3, QXV_ARG_CUSTOM3}},  // 106
    {u"QX.Custom4.IsChild", FALSE, 2, {QXV_ARG_CUSTOM4, QXV_ARG_CUSTOM4}},  // 107
    {u"QX.Entity.IsChild", FALSE, 2, {QXV_ARG_ENTITY, QXV_ARG_ENTITY}},  // 108
    {u"QX.Parent.IsChild", FALSE, 2, {QXV_ARG_ENTITY, QXV_ARG_ENTITY}},  // 109
    {u"QX.Node.IsChild", FALSE, 3, {QXV_ARG_ENTITY, QXV_ARG_ENTITY, QXV_ARG_POV}},  // 110
    {u"QX.Account.IsICP", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 111
    {u"QX.Entity.IsICP", FALSE, 1, {QXV_ARG_ENTITY}},  // 112
    {u"QX.Parent.IsICP", FALSE, 1, {QXV_ARG_ENTITY}},  // 113
    {u"QX.Account.AccountType", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 114
    {u"QX.Account.AccountTypeID", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 115
    {u"QX.Account.IsConsolidated", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 116
    {u"QX.Account.PlugAcct", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 117
    {u"QX.Account.C1Top", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 118
    {u"QX.Account.C2Top", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 119
    {u"QX.Account.C3Top", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 120
    {u"QX.Account.C4Top", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 121
    {u"QX.Account.ICPTopMember", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 122
    {u"QX.Account.XBRLTags", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 123
    {u"QX.Account.Decimal", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 124
    {u"QX.Account.IsCalculated", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 125
    {u"QX.GetCellType", FALSE, 1, {QXV_ARG_POV}},  // 126
    {u"QX.CalcStatus", FALSE, 1, {QXV_ARG_POV}},  // 127
    {u"QX.ReviewStatus", FALSE, 1, {QXV_ARG_POV}},  // 128
    {u"QX.Scenario.ConsolidateYTD", FALSE, 1, {QXV_ARG_SCENARIO}},  // 129
    {u"QX.Scenario.DefaultView", FALSE, 1, {QXV_ARG_SCENARIO}},  // 130
    {u"QX.Scenario.DefaultFreq", FALSE, 1, {QXV_ARG_SCENARIO}},  // 131
    {u"QX.Custom1.SwitchType", FALSE, 1, {QXV_ARG_CUSTOM1}},  // 132
    {u"QX.Custom2.SwitchType", FALSE, 1, {QXV_ARG_CUSTOM2}},  // 133
    {u"QX.Custom3.SwitchType", FALSE, 1, {QXV_ARG_CUSTOM3}},  // 134
    {u"QX.Custom4.SwitchType", FALSE, 1, {QXV_ARG_CUSTOM4}},  // 135
    {u"QX.Custom1.SwitchSign", FALSE, 1, {QXV_ARG_CUSTOM1}},  // 136
    {u"QX.Custom2.SwitchSign", FALSE, 1, {QXV_ARG_CUSTOM2}},  // 137
    {u"QX.Custom3.SwitchSign", FALSE, 1, {QXV_ARG_CUSTOM3}},  // 138
    {u"QX.Custom4.SwitchSign", FALSE, 1, {QXV_ARG_CUSTOM4}},  // 139
    {u"QX.Entity.AllowAdjs", FALSE, 1, {QXV_ARG_ENTITY}},  // 140
    {u"QX.Entity.AllowAdjFromChildren", FALSE, 1, {QXV_ARG_ENTITY}},  // 141
    {u"QX.Entity.SecurityAsPartner", FALSE, 1, {QXV_ARG_ENTITY}},  // 142
    {u"QX.Parent.AllowAdjs", FALSE, 1, {QXV_ARG_ENTITY}},  // 143
    {u"QX.Parent.AllowAdjFromChildren", FALSE, 1, {QXV_ARG_ENTITY}},  // 144
    {u"QX.Parent.SecurityAsPartner", FALSE, 1, {QXV_ARG_ENTITY}},  // 145
    {u"QX.Currency.Scale", FALSE, 1, {QXV_ARG_ANY_MEMBER}},  // 146
    {u"QX.DistributeBase", TRUE, 3, {QXV_ARG_NONE, QXV_ARG_NONE, QXV_ARG_NONE}},  // 147
    {u"QX.Alloc", TRUE, 5, {QXV_ARG_NONE, QXV_ARG_NONE, QXV_ARG_NONE, QXV_ARG_NONE, QXV_ARG_NONE}},  // 148
    {u"QX.Account.SecurityClass", FALSE, 1, {QXV_ARG_ACCOUNT}},  // 149
    {u"QX.Custom1.SecurityClass", FALSE, 1, {QXV_ARG_CUSTOM1}},  // 150
    {u"QX.Custom2.SecurityClass", FALSE, 1, {QXV_ARG_CUSTOM2}},  // 151
    {u"QX.Custom3.SecurityClass", FALSE, 1, {QXV_ARG_CUSTOM3}},  // 152
    {u"QX.Custom4.SecurityClass", FALSE, 1, {QXV_ARG_CUSTOM4}},  // 153
    {u"QX.Entity.SecurityClass", FALSE, 1, {QXV_ARG_ENTITY}},  // 154
    {u"QX.Parent.SecurityClass", FALSE, 1, {QXV_ARG_ENTITY}},  // 155
    {u"QX.Scenario.SecurityClass", FALSE, 1, {QXV_ARG_SCENARIO}},  // 156
    {u"QX.Scenario.SupportsProcessManagement", FALSE, 1, {QXV_ARG_SCENARIO}},  // 157
    {u"QX.Node.POwn", FALSE, 1, {QXV_ARG_NODE_POV}},  // 158
    {u"QX.Node.PDOwn", FALSE, 1, {QXV_ARG_NODE_POV}},  // 159
    {u"QX.Node.DOwn", FALSE, 1, {QXV_ARG_NODE_POV}},  // 160
    {u"QX.Node.Consol1", FALSE, 1, {QXV_ARG_NODE_POV}},  // 161
    {u"QX.Node.Consol2", FALSE, 1, {QXV_ARG_NODE_POV}},  // 162
    {u"QX.Node.Consol3", FALSE, 1, {QXV_ARG_NODE_POV}},  // 163
    {u"QX.Dynamic", TRUE, 1, {QXV_ARG_NONE}},  // 164
    {u"QX.ContainsCellText", FALSE, 1, {QXV_ARG_POV}},  // 165
    {u"QX.IsValidDest", FALSE, 1, {QXV_ARG_POV}},  // 166
    {u"QX.GetNumLID", FALSE, 1, {QXV_ARG_POV}},  // 167
    {u"QX.SetDataWithPOV", TRUE, 3, {QXV_ARG_POV, QXV_ARG_NONE, QXV_ARG_NONE}},  // 168
    {u"QX.ABSExp", TRUE, 1, {QXV_ARG_NONE}},  // 169
    {u"QX.SupportsTran", TRUE, 1, {QXV_ARG_POV}},  // 170
};
