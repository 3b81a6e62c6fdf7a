// QxvHostConsolidation.h - what the stand-in host does around a consolidation of one node (a child
// entity below its parent), as the server does it: the node's source records, and what the
// consolidation left in the node cube, in the elimination component and in the data component.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "QxPlatform.h"
#include "QxvHostDataUnit.h"

class CMemApplication;
class QxMemServer;

// A source record of a consolidation: thirteen member IDs in POV order and its value.
struct QxvHostSourceRecord {
  std::array<LONG, 13> ids;
  double value;
};

// The node's source data, as the server hands it to the Consolidate routine: the consolidatable records
// of the child in the parent's currency, in the node's period and the consolidation view, whose details
// match `filter` (account, ICP, Custom1 to Custom4; -2 matches every member). False with a message when
// the parent has no currency or the records cannot be loaded.
bool QxvHostNodeSourceRecords(const QxMemServer& server, const QxvHostDataUnit& node, LONG view,
                              const std::array<LONG, 6>& filter, std::vector<QxvHostSourceRecord>* records,
                              std::string* error);

// A record's labels for the transcript: "Sales, [ICP None], Widgets, None, None, None = 800".
std::string QxvHostSourceRecordText(const CMemApplication& app, const QxvHostSourceRecord& record);

// Prints what a consolidation of the node left: the node cube's cells (every node value), the
// eliminations the elimination component received and the detail rows the data component received.
void QxvHostPrintConsolidation(const CMemApplication& app, const QxvHostDataUnit& node);
