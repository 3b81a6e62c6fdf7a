// QxvHostDataUnit.cpp - the data-unit options and their resolution.
#include "QxvHostDataUnit.h"

#include "MemModel.h"
#include "QxvHostOutput.h"

namespace {

// Leaves -1 in *id when the dimension has no such label, so a caller that passes a field of its
// result has that field overwritten on failure too.
bool FindMember(const CMemApplication& app, LONG dim, const char* what, const std::string& label, LONG* id,
                std::string* error) {
  *id = app.Dim(dim).FindLabel(QxFromUtf8(label));
  if (*id == -1) *error = QxvHostNoMember(what, label, QxvHostLabels(app, dim));
  return *id != -1;
}

// " (its parents: West)" or " (Group has no parent)": what a user can give as --parent.
std::string ParentsOf(const CMemApplication& app, const std::string& label, LONG entity,
                      const std::string& heading = "") {
  // An entity can sit below several parents, so they are joined with commas. With no heading, East
  // below West reads " (East's parents: West)".
  std::string parents;
  for (LONG p : app.Dim(kMemDimEntity).Parents(entity))
    parents += (parents.empty() ? "" : ", ") + QxvHostLabel(app, kMemDimEntity, p);
  if (parents.empty()) return " (" + label + " has no parent)";
  return " (" + (heading.empty() ? label + "'s parents" : heading) + ": " + parents + ")";
}

}  // namespace

std::array<LONG, 13> QxvHostDataUnitPattern(const QxvHostDataUnit& unit) {
  // Every position starts open, so the dimensions a data unit does not fix match any member. A
  // parent of -1 is copied as it is and stays "no parent", which differs from open (-2).
  CMemCellKey pattern;
  pattern.fill(kMemOpen);
  pattern[kS] = unit.scenario;
  pattern[kY] = unit.year;
  pattern[kP] = unit.period;
  pattern[kE] = unit.entity;
  pattern[kPar] = unit.parent;
  pattern[kV] = unit.value;
  return pattern;
}

LONG QxvHostCurrencyValueOf(const CMemApplication& app, LONG entity) {
  const CMemMember* e = app.Member(kMemDimEntity, entity);
  return e ? app.EntityCurrencyValueMember(*e) : -1;
}

bool QxvHostIsRelativeValue(LONG value) { return value > kMemValueLastNode && value < kMemValueFirstCurrencyGroup; }

// The result and *owner together tell the failures apart: -1 with an owner of -1 means the parent
// is missing, -1 with an owner set means that entity has no currency member. A value that is not
// relative also leaves the owner at -1.
LONG QxvHostAbsoluteValue(const CMemApplication& app, LONG value, LONG entity, LONG parent, LONG* owner) {
  if (owner) *owner = -1;
  if (!QxvHostIsRelativeValue(value)) return value;
  // The parent's currency group first, then the entity's, each as a currency's group is ordered: total,
  // adjustments, currency.
  const LONG place = value - kMemValueLastNode - 1;
  const LONG whose = place < 3 ? parent : entity;
  if (owner) *owner = whose;
  const LONG currency = whose == -1 ? -1 : QxvHostCurrencyValueOf(app, whose);
  // An entity's currency is the last of its group of three, so its total lies two IDs below and
  // its adjustments one. The fourth relative value has place 3: it belongs to the entity, and 3 %
  // 3 = 0 gives currency - 2, the total. The test also catches the -1 of an owner without a
  // currency.
  return currency < kMemValueFirstCurrencyGroup ? -1 : currency - 2 + place % 3;
}

void QxvHostAddDataUnitOptions(QxvHostDataUnitLabels* l, std::vector<QxvHostOption>* options) {
  // Each option gets the address of a string in *l, so *l must outlive the options and stay where
  // it is.
  for (auto [name, target] : {std::pair{"--scenario", &l->scenario}, std::pair{"--year", &l->year},
                              std::pair{"--period", &l->period}, std::pair{"--entity", &l->entity},
                              std::pair{"--parent", &l->parent}, std::pair{"--value", &l->value}})
    options->push_back(QxvHostOption{name, target, nullptr, "a label"});
}

std::vector<std::string> QxvHostLabels(const CMemApplication& app, LONG dim) {
  std::vector<std::string> labels;
  for (const CMemMember& m : app.Dim(dim).Members()) labels.push_back(QxToUtf8(m.label.data(), m.label.size()));
  return labels;
}

std::string QxvHostLabel(const CMemApplication& app, LONG dim, LONG id) {
  // The lookup comes first, so -1 and -2 get their fixed words only where the dimension has no
  // member with that ID.
  if (const CMemMember* m = app.Member(dim, id)) return QxToUtf8(m->label.data(), m->label.size());
  if (id == -1) return "none";
  if (id == -2) return "(open)";
  return "#" + std::to_string(id);
}

bool QxvHostResolveDataUnit(const CMemApplication& app, const QxvHostDataUnitLabels& o, QxvHostDataUnit* du,
                            std::string* error) {
  // The chain stops at the first label that fails, so *error speaks of that one. The entity has to
  // be resolved here because the parent check and the currency lookup below use it.
  if (!FindMember(app, kMemDimScenario, "scenario", o.scenario, &du->scenario, error) ||
      !FindMember(app, kMemDimYear, "year", o.year, &du->year, error) ||
      !FindMember(app, kMemDimPeriod, "period", o.period, &du->period, error) ||
      !FindMember(app, kMemDimEntity, "entity", o.entity, &du->entity, error))
    return false;
  // These two words are taken before any lookup, so an entity labelled "none" or "-" cannot be
  // given as the parent.
  if (o.parent == "none" || o.parent == "-") {
    du->parent = -1;
  } else if (!FindMember(app, kMemDimEntity, "parent entity", o.parent, &du->parent, error)) {
    return false;
  } else if (!app.Dim(kMemDimEntity).IsChild(du->entity, du->parent)) {
    // A node exists only below a parent of the entity; any other would run with no source records.
    *error = o.entity + " is not a child of " + o.parent + ParentsOf(app, o.entity, du->entity, "its parents");
    return false;
  }
  LONG v = -1;
  if (!FindMember(app, kMemDimValue, "value member", o.value, &v, error)) return false;
  LONG owner = -1;
  const LONG absolute = QxvHostAbsoluteValue(app, v, du->entity, du->parent, &owner);
  // The entity is known by now, so an owner of -1 can only be an absent parent, as with <Parent
  // Curr Total> and --parent none.
  if (absolute == -1 && owner == -1) {
    *error = "the value " + o.value + " needs a parent: give --parent" + ParentsOf(app, o.entity, du->entity);
    return false;
  }
  if (absolute == -1) {
    *error = "the value " + o.value + " has no currency member for " + QxvHostLabel(app, kMemDimEntity, owner);
    return false;
  }
  v = absolute;
  if (QxMemIsNodeValue(v) && du->parent == -1) {
    *error = "the value " + o.value + " is a node value: give --parent" + ParentsOf(app, o.entity, du->entity);
    return false;
  }
  // Set only after every check, so a refused data unit keeps its earlier value member although its
  // other fields may have changed.
  du->value = v;
  return true;
}
