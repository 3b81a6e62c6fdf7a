// QxvMemberIDs.h - member IDs as every layer passes them: the places of a
// POV's thirteen IDs, the ranges of the system members, which callers tell
// apart by number, and the system members that callers name.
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
inline constexpr LONG kQxvNumSystemAccounts = kQxvLastSystemAccount - kQxvFirstSystemMember + 1;  // fifteen
inline constexpr LONG kQxvFirstCurrencyMember = 0x7F000001;
inline constexpr LONG kQxvLastCurrencyMember = 0x7F07FFFF;
inline constexpr LONG kQxvFirstMethodMember = 0x7F080001;

// The system members whose meaning callers rely on, one name for each meaning:
// the same number means different members on different dimensions.
// ICP members.
inline constexpr LONG kQxvICPNone = 0x7F000000;      // "[ICP None]": cells without intercompany detail, the empty label
inline constexpr LONG kQxvICPTop = 0x7F000001;       // "[ICP Top]": what a read of an open ICP takes
inline constexpr LONG kQxvICPEntities = 0x7F000002;  // "[ICP Entities]": parent of the partner entities
inline constexpr LONG kQxvICPSystem = 0x7F000003;    // parent of the system ICP members, which "[System]" lists
// System accounts, stored in the parent entity's data with the child as partner.
inline constexpr LONG kQxvAccountPCon = 0x7F000001;    // consolidation percentage
inline constexpr LONG kQxvAccountPOwn = 0x7F000002;    // ownership percentage
inline constexpr LONG kQxvAccountDOwn = 0x7F000003;    // direct ownership percentage
inline constexpr LONG kQxvAccountMethod = 0x7F000005;  // consolidation method: the record's Custom1 member
inline constexpr LONG kQxvAccountConsol1 = 0x7F000006;
inline constexpr LONG kQxvAccountConsol2 = 0x7F000007;
inline constexpr LONG kQxvAccountConsol3 = 0x7F000008;
// The two system accounts that GetCell reads cell by cell, as it reads accounts of type 12, never
// through a data cache.
inline constexpr LONG kQxvAccountSharesPctOwned = 0x7F00000D;
inline constexpr LONG kQxvAccountVotingPctOwned = 0x7F00000E;
// The value member whose loads take an entity's intercompany records against its parent's cube.
inline constexpr LONG kQxvValueICPRecords = 0x7F000003;

inline constexpr bool QxvIsSystemMember(LONG id) { return id >= kQxvFirstSystemMember; }
inline constexpr bool QxvIsSystemAccount(LONG id) { return id >= kQxvFirstSystemMember && id <= kQxvLastSystemAccount; }
inline constexpr bool QxvIsCurrencyMember(LONG id) {
  return id >= kQxvFirstCurrencyMember && id <= kQxvLastCurrencyMember;
}
inline constexpr bool QxvIsMethodMember(LONG id) { return id >= kQxvFirstMethodMember; }
