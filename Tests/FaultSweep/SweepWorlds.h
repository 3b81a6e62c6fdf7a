// SweepWorlds.h - the data units, objects and read-backs the sweep's rows share.
#pragma once

#include "FaultSweep.h"

namespace qx_sweep {

// East's data unit in USD under Calculate, with its currency cube.
void EastCalculate(World& w);
// The same with the data buffer alone to write into.
void EastCalculateIntoTheBuffer(World& w);
// East's data unit under another rules function.
std::function<void(World&)> UnderRulesFunction(LONG rulesFunction);
// Group's data unit in USD under Consolidate.
void GroupConsolidate(World& w);
// Germany in USD under Translate (the currency totals rolled up), writing into the data buffer.
void GermanyTranslate(World& w);
// Corporate in GBP under Allocate, with the sample's member lists.
void CorporateAllocate(World& w);
// France below West under Consolidate, with the statutory information and the
// elimination component, and a source record made the consolidation source.
void FranceNode(World& w, LONG account, LONG icp, LONG c1, double value);
// A member-list script's rules object for the Entity (Account) dimension, list 1
// of Actual 2025 Jan East.
void MemberListOfEntities(World& w);
void MemberListOfAccounts(World& w);

// The QX object itself.
IDispatch* QxOf(World& w);
// QX.<property>.
std::function<IDispatch*(World&)> Dimension(const char16_t* property);
// The object the row made (w.target).
IDispatch* Target(World& w);

// Read-backs: the four lists of declared cells as the host reads them; the
// logging flags; the member-list script's list names and members as the
// host reads them.
void DeclaredLists(World& w);
void LoggingFlags(World& w);
void MemberListState(World& w);

// QX.OpenDataUnit of Sales, then every item of it read with GetItem.
HRESULT OpenDataUnitAndItems(World& w);

}  // namespace qx_sweep
