// QxvHostDataUnit.h - the data unit a command runs for: its options, their labels resolved against the
// sample application, and member labels for printing. Every command that sets up a data unit (`pov`,
// `run`) takes the same options with the same defaults and refuses a label alike.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "QxPlatform.h"
#include "QxvHostCommands.h"

class CMemApplication;

// The labels the options give; the defaults are the sample application's first data unit (Actual,
// 2025, Jan, East without a parent, in East's own currency).
struct QxvHostDataUnitLabels {
  std::string scenario = "Actual", year = "2025", period = "Jan", entity = "East", parent = "none",
              value = "<Entity Currency>";
};

// --scenario, --year, --period, --entity, --parent, --value, each with "a label".
void QxvHostAddDataUnitOptions(QxvHostDataUnitLabels* labels, std::vector<QxvHostOption>* options);
// Their help: lines "NAME|TEXT", and lines that go on the one before.
inline constexpr const char* kQxvHostDataUnitHelp =
    "--scenario L|the data unit's scenario (default Actual)\n"
    "--year L|its year (default 2025)\n"
    "--period L|its period (default Jan)\n"
    "--entity L|its entity (default East)\n"
    "--parent L|none|its parent (default none): one of the entity's parents\n"
    "--value L|its value (default <Entity Currency>, the entity's own currency;\n"
    "    [Proportion] under Consolidate)";

// InitMembers order; -1 for no parent.
struct QxvHostDataUnit {
  LONG scenario = -1, year = -1, period = -1, entity = -1, parent = -1, value = -1;
};

// Resolves the labels as the server would name the data unit: a relative currency value (<Entity
// Currency>, <Parent Curr Adjs>, ...) becomes the currency member it stands for, and a node value needs
// a parent. False with a one-line message for a label the application does not have or a value the
// data unit cannot take.
bool QxvHostResolveDataUnit(const CMemApplication& app, const QxvHostDataUnitLabels& labels, QxvHostDataUnit* unit,
                            std::string* error);

// The cells of a data unit as a pattern in POV order: its scenario, year, period, entity, parent and
// value, every view and detail open (-2).
std::array<LONG, 13> QxvHostDataUnitPattern(const QxvHostDataUnit& unit);

// The value member of an entity's own currency (what the server passes for <Entity Currency>), or -1.
LONG QxvHostCurrencyValueOf(const CMemApplication& app, LONG entity);

// Whether a value member is one of the relative currency members, <Parent Curr Total> to <Entity Currency>.
bool QxvHostIsRelativeValue(LONG value);
// The currency member a relative one stands for in a data unit of `entity` below `parent` (-1 for
// none): the total, adjustments or currency of the parent's (<Parent Curr Total>, <Parent Curr Adjs>,
// <Parent Currency>) or the entity's currency; any other value as it is. -1 where that owner is none or
// has no currency member; *owner, when asked, names it.
LONG QxvHostAbsoluteValue(const CMemApplication& app, LONG value, LONG entity, LONG parent, LONG* owner = nullptr);

// The labels of a dimension's members, for a suggestion.
std::vector<std::string> QxvHostLabels(const CMemApplication& app, LONG dim);

// A member's label, or "none" (-1), "(open)" (-2), "#ID" for an unknown ID.
std::string QxvHostLabel(const CMemApplication& app, LONG dim, LONG id);
