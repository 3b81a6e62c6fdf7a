// QxvDSRulesOMDispatch.cpp - the dispatch tables of the component's own interfaces.
//
// One table per dual interface: what scripts and hosts reach through
// IDispatch. Names are the type library's, property getters by the property
// name. An entry with RETVAL hands its last parameter to the caller as the
// result; the other pointer parameters are written back by reference.
//
// ORDER: each table lists its interface's methods in slot order, in step
// with QxvDSRulesOMInterfaces.h and QxvRulesOMInterfaces.h; the table tests
// check every slot against the vtable.
#include "QxvDSRulesOMInterfaces.h"
#include "QxvRulesOMInterfaces.h"

#include "QxDispatch.h"

// ---- the rules object ---------------------------------------------------------

#define QX_ITF IQxvDSRulesOMInit
// Maps the methods of each dual interface to vtable slots so that late-bound callers can reach
// them. Numbering starts at 7 because IUnknown fills slots 0 to 2 and IDispatch 3 to 6; here it
// runs to 30, which makes 24 methods. A method inserted in the middle of an interface shifts every
// later slot of its table. QX_ITF names the interface for the entries and is undefined after each
// table so that the next can define it anew. DISPIDs are separate from slots where written out: in
// the last table slot 9 has DISPID 3, but slot 10 has 5.
QX_DEFINE_DISP_TABLE(IQxvDSRulesOMInit,
  QX_DISP_METHOD(QX_ITF, Initialize, 7),
  QX_DISP_METHOD(QX_ITF, SetRulesFunction, 8),
  QX_DISP_METHOD(QX_ITF, GetRulesFunction, 9),
  QX_DISP_METHOD(QX_ITF, InitMembers, 10),
  QX_DISP_METHOD(QX_ITF, SubCalculatePostProcessing, 11),
  QX_DISP_METHOD(QX_ITF, SubTranslatePostProcessing, 12),
  QX_DISP_METHOD(QX_ITF, SubConsolidatePostProcessing, 13),
  QX_DISP_METHOD(QX_ITF, GetCalculatedCells, 14),
  QX_DISP_METHOD(QX_ITF, ClearVariablesForEnumCalculatedCells, 15),
  QX_DISP_METHOD(QX_ITF, ValidateVBScript, 16),
  QX_DISP_METHOD(QX_ITF, InitStatutoryMembers, 17),
  QX_DISP_METHOD(QX_ITF, GetIDsFromPOVString2, 18),
  QX_DISP_METHOD(QX_ITF, InitConsolSourceMembers, 19),
  QX_DISP_METHOD(QX_ITF, GetInputCells, 20),
  QX_DISP_METHOD(QX_ITF, ClearVariablesForEnumInputCells, 21),
  QX_DISP_METHOD(QX_ITF, SetDimensionID, 22),
  QX_DISP_METHOD(QX_ITF, SetMemberListIDAndDynamicPOV, 23),
  QX_DISP_METHOD(QX_ITF, GetMemberLists, 24),
  QX_DISP_METHOD(QX_ITF, GetMembersInList, 25),
  QX_DISP_METHOD(QX_ITF, ClearMemberListVariables, 26),
  QX_DISP_METHOD(QX_ITF, ClearVariablesForEnumDynamicCells, 27),
  QX_DISP_METHOD(QX_ITF, GetDynamicCells, 28),
  QX_DISP_METHOD(QX_ITF, ClearVariablesForEnumICTransDetailCells, 29),
  QX_DISP_METHOD(QX_ITF, GetICTransDetailCells, 30))
#undef QX_ITF

#define QX_ITF IQxvDSRulesOM
QX_DEFINE_DISP_TABLE(IQxvDSRulesOM,
  QX_DISP_PROPGET(QX_ITF, Scenario, 7),
  QX_DISP_PROPGET(QX_ITF, Year, 8),
  QX_DISP_PROPGET(QX_ITF, Period, 9),
  QX_DISP_PROPGET(QX_ITF, View, 10),
  QX_DISP_PROPGET(QX_ITF, Entity, 11),
  QX_DISP_PROPGET(QX_ITF, Value, 12),
  QX_DISP_PROPGET(QX_ITF, Account, 13),
  QX_DISP_PROPGET(QX_ITF, ICP, 14),
  QX_DISP_PROPGET(QX_ITF, Custom1, 15),
  QX_DISP_PROPGET(QX_ITF, Custom2, 16),
  QX_DISP_PROPGET(QX_ITF, Custom3, 17),
  QX_DISP_PROPGET(QX_ITF, Custom4, 18),
  QX_DISP_PROPGET(QX_ITF, Parent, 19),
  QX_DISP_PROPGET(QX_ITF, AppSettings, 20),
  QX_DISP_PROPGET(QX_ITF, Node, 21),
  QX_DISP_METHOD_RETVAL(QX_ITF, CreateInputCache, 22),
  QX_DISP_METHOD(QX_ITF, SetData, 23),
  QX_DISP_METHOD_RETVAL(QX_ITF, GetCell, 24),
  QX_DISP_METHOD(QX_ITF, Clear, 25),
  QX_DISP_METHOD(QX_ITF, ConsolidationCopyAllData, 26),
  QX_DISP_METHOD(QX_ITF, Exp, 27),
  QX_DISP_METHOD(QX_ITF, Round, 28),
  QX_DISP_METHOD(QX_ITF, NoRound, 29),
  QX_DISP_METHOD(QX_ITF, DefaultTranslate, 30),
  QX_DISP_METHOD(QX_ITF, TransPeriodic, 31),
  QX_DISP_METHOD(QX_ITF, Trans, 32),
  QX_DISP_METHOD(QX_ITF, NoInput, 33),
  QX_DISP_METHOD(QX_ITF, DistributeBase, 34),
  QX_DISP_METHOD(QX_ITF, Alloc, 35),
  QX_DISP_METHOD_RETVAL(QX_ITF, CalculateRate, 36),
  QX_DISP_METHOD_RETVAL(QX_ITF, OpenDataUnit, 37),
  QX_DISP_METHOD(QX_ITF, Con, 38),
  QX_DISP_METHOD_RETVAL(QX_ITF, GetCellNoData, 39),
  QX_DISP_METHOD_RETVAL(QX_ITF, GetCellType, 40),
  QX_DISP_METHOD_RETVAL(QX_ITF, CalcStatus, 41),
  QX_DISP_METHOD_RETVAL(QX_ITF, ReviewStatus, 42),
  QX_DISP_METHOD_RETVAL(QX_ITF, ReviewStatusUsingPhaseID, 43),
  QX_DISP_METHOD_RETVAL(QX_ITF, GetRate, 44),
  QX_DISP_METHOD(QX_ITF, ABSExp, 45),
  QX_DISP_METHOD_RETVAL(QX_ITF, GetUser, 46),
  QX_DISP_METHOD_RETVAL(QX_ITF, GetTask, 47),
  QX_DISP_METHOD(QX_ITF, Input, 48),
  QX_DISP_PROPGET(QX_ITF, Dimension, 49),
  QX_DISP_PROPGET(QX_ITF, DimensionID, 50),
  QX_DISP_PROPGET(QX_ITF, MemberListID, 51),
  QX_DISP_PROPGET(QX_ITF, MemberListScenario, 52),
  QX_DISP_PROPGET(QX_ITF, MemberListScenarioID, 53),
  QX_DISP_PROPGET(QX_ITF, MemberListYear, 54),
  QX_DISP_PROPGET(QX_ITF, MemberListYearID, 55),
  QX_DISP_PROPGET(QX_ITF, MemberListPeriod, 56),
  QX_DISP_PROPGET(QX_ITF, MemberListPeriodID, 57),
  QX_DISP_PROPGET(QX_ITF, MemberListEntity, 58),
  QX_DISP_PROPGET(QX_ITF, MemberListEntityID, 59),
  QX_DISP_METHOD(QX_ITF, SetMemberLists, 60),
  QX_DISP_METHOD(QX_ITF, AddMemberToList, 61),
  QX_DISP_METHOD(QX_ITF, AddMemberToListUsingIDs, 62),
  QX_DISP_METHOD(QX_ITF, AddMembersToListUsingIDs, 63),
  QX_DISP_METHOD(QX_ITF, AddEntityToList, 64),
  QX_DISP_METHOD(QX_ITF, AddEntityToListUsingIDs, 65),
  QX_DISP_METHOD(QX_ITF, AddEntitiesToListUsingIDs, 66),
  QX_DISP_METHOD(QX_ITF, ImpactStatus, 67),
  QX_DISP_PROPGET(QX_ITF, Currency, 68),
  QX_DISP_METHOD_RETVAL(QX_ITF, GetCellRealData, 69),
  QX_DISP_METHOD(QX_ITF, Dynamic, 70),
  QX_DISP_METHOD_RETVAL(QX_ITF, ContainsCellText, 71),
  QX_DISP_METHOD(QX_ITF, SetDataWithPOV, 72),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsValidDest, 73),
  QX_DISP_METHOD_RETVAL(QX_ITF, GetNumLID, 74),
  QX_DISP_METHOD(QX_ITF, LogDebugInfo, 75),
  QX_DISP_METHOD(QX_ITF, LogDebugInfoForExp, 76),
  QX_DISP_METHOD(QX_ITF, LogError, 77),
  QX_DISP_METHOD(QX_ITF, LogWarning, 78),
  QX_DISP_METHOD(QX_ITF, LogInfo, 79),
  QX_DISP_METHOD(QX_ITF, SupportsTran, 80),
  QX_DISP_METHOD_RETVAL(QX_ITF, CalculateExchangeRate, 81),
  QX_DISP_METHOD_RETVAL(QX_ITF, GetCellText, 82),
  QX_DISP_METHOD(QX_ITF, GetLID, 83),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsZero, 84),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsAlmostEqual, 85),
  QX_DISP_METHOD_RETVAL(QX_ITF, GetSubmissionPhase, 86),
  QX_DISP_METHOD_RETVAL(QX_ITF, GetSubmissionGroup, 87))
#undef QX_ITF

#define QX_ITF IQxvDSRulesOMValidate
QX_DEFINE_DISP_TABLE(IQxvDSRulesOMValidate,
  QX_DISP_METHOD(QX_ITF, BeginRulesValidation, 7),
  QX_DISP_METHOD(QX_ITF, EndRulesValidation, 8),
  QX_DISP_METHOD(QX_ITF, CancelRulesValidation, 9),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsValidating, 10))
#undef QX_ITF

#define QX_ITF IQxvDSRulesOMEvents
QX_DEFINE_DISP_TABLE(IQxvDSRulesOMEvents,
  QX_DISP_METHOD(QX_ITF, GetMemberListIDFromName, 7),
  QX_DISP_METHOD(QX_ITF, EnumMembersInList, 8))
#undef QX_ITF

// ---- the dimension objects ------------------------------------------------------

#define QX_ITF IQxvRulesOMScenarios
QX_DEFINE_DISP_TABLE(IQxvRulesOMScenarios,
  QX_DISP_METHOD_RETVAL(QX_ITF, IDFromMember, 7),
  QX_DISP_METHOD_RETVAL(QX_ITF, MemberFromID, 8),
  QX_DISP_METHOD_RETVAL(QX_ITF, ID, 9),
  QX_DISP_METHOD_RETVAL(QX_ITF, Member, 10),
  QX_DISP_METHOD_RETVAL(QX_ITF, UD1, 11),
  QX_DISP_METHOD_RETVAL(QX_ITF, UD2, 12),
  QX_DISP_METHOD_RETVAL(QX_ITF, UD3, 13),
  QX_DISP_METHOD_RETVAL(QX_ITF, ConsolidateYTD, 14),
  QX_DISP_METHOD_RETVAL(QX_ITF, DefaultView, 15),
  QX_DISP_METHOD_RETVAL(QX_ITF, List, 16),
  QX_DISP_METHOD_RETVAL(QX_ITF, DefaultFreq, 17),
  QX_DISP_METHOD_RETVAL(QX_ITF, SecurityClass, 18),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumPeriods, 19),
  QX_DISP_METHOD_RETVAL(QX_ITF, SupportsProcessManagement, 20))
#undef QX_ITF

#define QX_ITF IQxvRulesOMYears
QX_DEFINE_DISP_TABLE(IQxvRulesOMYears,
  QX_DISP_METHOD_RETVAL(QX_ITF, IDFromMember, 7),
  QX_DISP_METHOD_RETVAL(QX_ITF, MemberFromID, 8),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsFirst, 9),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsLast, 10),
  QX_DISP_METHOD_RETVAL(QX_ITF, ID, 11),
  QX_DISP_METHOD_RETVAL(QX_ITF, Member, 12))
#undef QX_ITF

#define QX_ITF IQxvRulesOMPeriods
QX_DEFINE_DISP_TABLE(IQxvRulesOMPeriods,
  QX_DISP_METHOD_RETVAL(QX_ITF, IDFromMember, 7),
  QX_DISP_METHOD_RETVAL(QX_ITF, MemberFromID, 8),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsFirst, 9),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsLast, 10),
  QX_DISP_METHOD_RETVAL(QX_ITF, ID, 11),
  QX_DISP_METHOD_RETVAL(QX_ITF, Member, 12),
  QX_DISP_METHOD_RETVAL(QX_ITF, Number, 13),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumBase, 14))
#undef QX_ITF

#define QX_ITF IQxvRulesOMViews
QX_DEFINE_DISP_TABLE(IQxvRulesOMViews,
  QX_DISP_METHOD_RETVAL(QX_ITF, IDFromMember, 7),
  QX_DISP_METHOD_RETVAL(QX_ITF, MemberFromID, 8),
  QX_DISP_METHOD_RETVAL(QX_ITF, Member, 9))
#undef QX_ITF

#define QX_ITF IQxvRulesOMEntities
QX_DEFINE_DISP_TABLE(IQxvRulesOMEntities,
  QX_DISP_METHOD_RETVAL(QX_ITF, IDFromMember, 7),
  QX_DISP_METHOD_RETVAL(QX_ITF, MemberFromID, 8),
  QX_DISP_METHOD_RETVAL(QX_ITF, Member, 9),
  QX_DISP_METHOD_RETVAL(QX_ITF, DefCurrency, 10),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumDep, 11),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumBase, 12),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumChild, 13),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumDescendant, 14),
  QX_DISP_METHOD_RETVAL(QX_ITF, UD1, 15),
  QX_DISP_METHOD_RETVAL(QX_ITF, UD2, 16),
  QX_DISP_METHOD_RETVAL(QX_ITF, UD3, 17),
  QX_DISP_METHOD_RETVAL(QX_ITF, ID, 18),
  QX_DISP_METHOD_RETVAL(QX_ITF, SumFromBase, 19),
  QX_DISP_METHOD_RETVAL(QX_ITF, SumFromList, 20),
  QX_DISP_METHOD_RETVAL(QX_ITF, List, 21),
  QX_DISP_METHOD_RETVAL(QX_ITF, Holding, 22),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsDescendant, 23),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsICP, 24),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsChild, 25),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsBase, 26),
  QX_DISP_METHOD_RETVAL(QX_ITF, SecurityClass, 27),
  QX_DISP_METHOD_RETVAL(QX_ITF, SecurityAsPartner, 28),
  QX_DISP_METHOD_RETVAL(QX_ITF, AllowAdjs, 29),
  QX_DISP_METHOD_RETVAL(QX_ITF, AllowAdjFromChildren, 30))
#undef QX_ITF

#define QX_ITF IQxvRulesOMValues
QX_DEFINE_DISP_TABLE(IQxvRulesOMValues,
  QX_DISP_METHOD_RETVAL(QX_ITF, IDFromMember, 7),
  QX_DISP_METHOD_RETVAL(QX_ITF, MemberFromID, 8),
  QX_DISP_METHOD_RETVAL(QX_ITF, Member, 9),
  QX_DISP_METHOD_RETVAL(QX_ITF, Currency, 10),
  QX_DISP_METHOD_RETVAL(QX_ITF, ID, 11),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsTransCur, 12),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsTransCurAdj, 13))
#undef QX_ITF

#define QX_ITF IQxvRulesOMAccounts
QX_DEFINE_DISP_TABLE(IQxvRulesOMAccounts,
  QX_DISP_METHOD_RETVAL(QX_ITF, IDFromMember, 7),
  QX_DISP_METHOD_RETVAL(QX_ITF, MemberFromID, 8),
  QX_DISP_METHOD_RETVAL(QX_ITF, AccountType, 9),
  QX_DISP_METHOD_RETVAL_I2(QX_ITF, AccountTypeID, 10),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumDep, 11),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumBase, 12),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumChild, 13),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumDescendant, 14),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsICP, 15),
  QX_DISP_METHOD_RETVAL(QX_ITF, PlugAcct, 16),
  QX_DISP_METHOD_RETVAL(QX_ITF, UD1, 17),
  QX_DISP_METHOD_RETVAL(QX_ITF, UD2, 18),
  QX_DISP_METHOD_RETVAL(QX_ITF, UD3, 19),
  QX_DISP_METHOD_RETVAL(QX_ITF, C1Top, 20),
  QX_DISP_METHOD_RETVAL(QX_ITF, C2Top, 21),
  QX_DISP_METHOD_RETVAL(QX_ITF, C3Top, 22),
  QX_DISP_METHOD_RETVAL(QX_ITF, C4Top, 23),
  QX_DISP_METHOD_RETVAL(QX_ITF, List, 24),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsConsolidated, 25),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsDescendant, 26),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsChild, 27),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsBase, 28),
  QX_DISP_METHOD_RETVAL(QX_ITF, SecurityClass, 29),
  QX_DISP_METHOD_RETVAL(QX_ITF, ICPTopMember, 30),
  QX_DISP_METHOD_RETVAL(QX_ITF, XBRLTags, 31),
  QX_DISP_METHOD_RETVAL_I2(QX_ITF, Decimal, 32),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsCalculated, 33),
  QX_DISP_METHOD_RETVAL(QX_ITF, SubmissionGroup, 34))
#undef QX_ITF

#define QX_ITF IQxvRulesOMICPs
QX_DEFINE_DISP_TABLE(IQxvRulesOMICPs,
  QX_DISP_METHOD_RETVAL(QX_ITF, IDFromMember, 7),
  QX_DISP_METHOD_RETVAL(QX_ITF, MemberFromID, 8),
  QX_DISP_METHOD_RETVAL(QX_ITF, List, 9),
  QX_DISP_METHOD_RETVAL(QX_ITF, SubmissionGroup, 10))
#undef QX_ITF

#define QX_ITF IQxvRulesOMCustom
QX_DEFINE_DISP_TABLE(IQxvRulesOMCustom,
  QX_DISP_METHOD_RETVAL(QX_ITF, IDFromMember, 7),
  QX_DISP_METHOD_RETVAL(QX_ITF, MemberFromID, 8),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumDep, 9),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumBase, 10),
  QX_DISP_METHOD_RETVAL(QX_ITF, List, 11),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumChild, 12),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumDescendant, 13),
  QX_DISP_METHOD_RETVAL(QX_ITF, SwitchType, 14),
  QX_DISP_METHOD_RETVAL(QX_ITF, SwitchSign, 15),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsDescendant, 16),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsChild, 17),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsBase, 18),
  QX_DISP_METHOD_RETVAL(QX_ITF, SecurityClass, 19),
  QX_DISP_METHOD_RETVAL(QX_ITF, UD1, 20),
  QX_DISP_METHOD_RETVAL(QX_ITF, UD2, 21),
  QX_DISP_METHOD_RETVAL(QX_ITF, UD3, 22),
  QX_DISP_METHOD_RETVAL(QX_ITF, SubmissionGroup, 23))
#undef QX_ITF

#define QX_ITF IQxvRulesOMApplication
QX_DEFINE_DISP_TABLE(IQxvRulesOMApplication,
  QX_DISP_METHOD_RETVAL(QX_ITF, Currency, 7),
  QX_DISP_METHOD_RETVAL(QX_ITF, RateForBalance, 8),
  QX_DISP_METHOD_RETVAL(QX_ITF, RateForFlow, 9),
  QX_DISP_METHOD_RETVAL(QX_ITF, PVAForBalance, 10),
  QX_DISP_METHOD_RETVAL(QX_ITF, PVAForFlow, 11),
  QX_DISP_METHOD_RETVAL(QX_ITF, ICPWeight, 12),
  QX_DISP_METHOD_RETVAL(QX_ITF, ValidationAccount, 13),
  QX_DISP_METHOD_RETVAL(QX_ITF, ValidationAccountEx, 14))
#undef QX_ITF

#define QX_ITF IQxvRulesOMNodes
QX_DEFINE_DISP_TABLE(IQxvRulesOMNodes,
  QX_DISP_METHOD(QX_ITF, InitMembers, 7),
  QX_DISP_METHOD_RETVAL(QX_ITF, PCon, 8),
  QX_DISP_METHOD_RETVAL(QX_ITF, POwn, 9),
  QX_DISP_METHOD_RETVAL(QX_ITF, PDOwn, 10),
  QX_DISP_METHOD_RETVAL(QX_ITF, Method, 11),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsDescendant, 12),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsChild, 13),
  QX_DISP_METHOD_RETVAL(QX_ITF, IsBase, 14),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumBase, 15),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumChild, 16),
  QX_DISP_METHOD_RETVAL(QX_ITF, NumDescendant, 17),
  QX_DISP_METHOD_RETVAL(QX_ITF, List, 18),
  QX_DISP_METHOD_RETVAL(QX_ITF, DOwn, 19),
  QX_DISP_METHOD_RETVAL(QX_ITF, Consol1, 20),
  QX_DISP_METHOD_RETVAL(QX_ITF, Consol2, 21),
  QX_DISP_METHOD_RETVAL(QX_ITF, Consol3, 22))
#undef QX_ITF

#define QX_ITF IQxvRulesOMCurrencies
QX_DEFINE_DISP_TABLE(IQxvRulesOMCurrencies,
  QX_DISP_METHOD_RETVAL_I2(QX_ITF, Scale, 7))
#undef QX_ITF

// ---- the data cache, the data unit, the statutory descendant information ------

#define QX_ITF IQxvRulesOMDataCache
QX_DEFINE_DISP_TABLE(IQxvRulesOMDataCache,
  QX_DISP_METHOD(QX_ITF, LoadDataToCache, 7),
  QX_DISP_METHOD(QX_ITF, LoadAllDataToCache, 8),
  QX_DISP_METHOD(QX_ITF, LoadAllDataToCacheExceptICPNONE, 9),
  QX_DISP_METHOD(QX_ITF, LoadConsolidatableDataToCache, 10),
  QX_DISP_METHOD(QX_ITF, InitMembers, 11),
  QX_DISP_METHOD(QX_ITF, ClearCache, 12),
  QX_DISP_METHOD(QX_ITF, SetData, 13),
  QX_DISP_METHOD_RETVAL(QX_ITF, GetNumItemsInCache, 14),
  QX_DISP_METHOD(QX_ITF, BeginEnumerationOfOneSubCube, 15),
  QX_DISP_METHOD(QX_ITF, GetCacheItem, 16),
  QX_DISP_METHOD(QX_ITF, EndEnumerationOfOneSubCube, 17))
#undef QX_ITF

// The type library numbers these two itself; the DISPIDs are written out.
#define QX_ITF IQxvRulesDataUnit
QX_DEFINE_DISP_TABLE(IQxvRulesDataUnit,
  QX_DISP_METHOD_ID(QX_ITF, Initialize, 7, 1),
  QX_DISP_METHOD_RETVAL_ID(QX_ITF, GetNumItems, 8, 2),
  QX_DISP_METHOD_ID(QX_ITF, GetItemIDs, 9, 3),
  QX_DISP_METHOD_ID(QX_ITF, GetItem, 10, 4),
  QX_DISP_METHOD_ID(QX_ITF, GetItemIDs2, 11, 5))
#undef QX_ITF

// DISPID 4 is unused.
#define QX_ITF IQxvStatutoryDescendantInfo
QX_DEFINE_DISP_TABLE(IQxvStatutoryDescendantInfo,
  QX_DISP_METHOD_ID(QX_ITF, Initialize, 7, 1),
  QX_DISP_METHOD_ID(QX_ITF, InitStatutoryDescendantArray, 8, 2),
  QX_DISP_METHOD_ID(QX_ITF, GetImmediateChildOfConsolidationParent, 9, 3),
  QX_DISP_METHOD_ID(QX_ITF, GetPConPrior, 10, 5),
  QX_DISP_METHOD_ID(QX_ITF, GetPCon, 11, 6),
  QX_DISP_METHOD_ID(QX_ITF, GetPOwn, 12, 7),
  QX_DISP_METHOD_ID(QX_ITF, GetPOwnPrior, 13, 8),
  QX_DISP_METHOD_ID(QX_ITF, GetPDirectOwn, 14, 9),
  QX_DISP_METHOD_ID(QX_ITF, GetPDirectOwnPrior, 15, 10),
  QX_DISP_METHOD_ID(QX_ITF, GetMethod, 16, 11),
  QX_DISP_METHOD_ID(QX_ITF, GetMethodPrior, 17, 12))
#undef QX_ITF
