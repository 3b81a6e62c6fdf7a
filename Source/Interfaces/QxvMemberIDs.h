// QxvMemberIDs.h - member IDs as every layer passes them: the places of a
// POV's thirteen IDs, and the ranges of the system members, which callers
// tell apart by number.
#pragma once

#include "QxTypes.h"

// ORDER: the places of a POV's member IDs, as GetIDsFromPOVString2, a cell's
// key and a data-cache record hold them: scenario, year, period, view, entity,
// parent, value, account, ICP, Custom1 to Custom4.
enum QxvPOVIndex : int { kS, kY, kP, kW, kE, kPar, kV, kA, kI, kC1, kC2, kC3, kC4 };
inline constexpr int kQxvPOVIDCount = 13;

// System members are numbered from 0x7F000000 on every dimension: the fifteen
// system accounts 0x7F000000 to 0x7F00000E; on Custom1 and Custom2 the member
// of each currency, 0x7F000001 to 0x7F07FFFF, and the consolidation methods'
// members from 0x7F080001 (0x7F080000 is an ordinary listed member).
inline constexpr LONG kQxvFirstSystemMember = 0x7F000000;
inline constexpr LONG kQxvLastSystemAccount = 0x7F00000E;
inline constexpr LONG kQxvFirstCurrencyMember = 0x7F000001;
inline constexpr LONG kQxvLastCurrencyMember = 0x7F07FFFF;
inline constexpr LONG kQxvFirstMethodMember = 0x7F080001;

inline constexpr bool QxvIsSystemMember(LONG id) { return id >= kQxvFirstSystemMember; }
inline constexpr bool QxvIsSystemAccount(LONG id) { return id >= kQxvFirstSystemMember && id <= kQxvLastSystemAccount; }
inline constexpr bool QxvIsCurrencyMember(LONG id) {
  return id >= kQxvFirstCurrencyMember && id <= kQxvLastCurrencyMember;
}
inline constexpr bool QxvIsMethodMember(LONG id) { return id >= kQxvFirstMethodMember; }
