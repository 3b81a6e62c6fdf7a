// MemCalcStatus.cpp - the status store and the calculation-status component.
#include "MemCalcStatus.h"

#include <algorithm>

#include "MemSupport.h"
#include "QxPlatform.h"

// ---- the status store --------------------------------------------------------------

LONG QxMemReviewBits(LONG level) {
  // Mirrors the four low bits of the level into bits 20 to 23: 8 goes to the lowest of them and 1
  // to the highest. Level 5 (4 and 1) gives 0x200000 | 0x800000 = 0xA00000. Level 0 gives 0, and
  // level bits above 8 are dropped.
  return ((level & 8) ? 0x100000 : 0) | ((level & 4) ? 0x200000 : 0) | ((level & 2) ? 0x400000 : 0) |
         ((level & 1) ? 0x800000 : 0);
}

// Builds the key that the status and review-level maps share. The parent stays in the key just for
// a node value; for other values it becomes -1, so a unit reached through two different parents
// finds the same entry. A key built by hand with a real parent would miss it.
CMemUnitKey CMemStatusStore::Unit(LONG s, LONG y, LONG p, LONG e, LONG par, LONG v) {
  return {s, y, p, e, QxMemIsNodeValue(v) ? par : -1, v};
}

// Returns false and leaves *word alone when nothing is stored, so a caller can tell a stored 0
// from no entry. QxMemCalcStatusWord depends on that difference.
bool CMemStatusStore::CalcStatus(const CMemUnitKey& unit, LONG* word) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_words.find(unit);
  if (it == m_words.end()) return false;
  *word = it->second;
  return true;
}

void CMemStatusStore::SetCalcStatus(const CMemUnitKey& unit, LONG word) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_words[unit] = word;
}

void CMemStatusStore::AddCalcStatusBits(const CMemUnitKey& unit, LONG bits, LONG start) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // emplace leaves an existing word in place and uses start just for a new entry, so the OR below
  // works on the right word in both cases.
  auto [it, added] = m_words.emplace(unit, start);
  it->second |= bits;
}

// A unit with no entry for the phase reads as kMemReviewNotStarted; the lookup uses find, so
// reading adds no entry.
LONG CMemStatusStore::ReviewLevel(const CMemUnitKey& unit, LONG phase) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_levels.find({unit, phase});
  return it == m_levels.end() ? kMemReviewNotStarted : it->second;
}

void CMemStatusStore::SetReviewLevel(const CMemUnitKey& unit, LONG phase, LONG level) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_levels[{unit, phase}] = level;
}

// The phase is kept per scenario and period, so one group may sit in different phases in different
// periods; -1 means it has none.
LONG CMemStatusStore::PhaseOfGroup(LONG scenario, LONG period, LONG group) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_phases.find({scenario, period, group});
  return it == m_phases.end() ? -1 : it->second;
}

void CMemStatusStore::SetPhaseOfGroup(LONG scenario, LONG period, LONG group, LONG phase) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_phases[{scenario, period, group}] = phase;
}

// Gives the highest phase number assigned in any scenario or period, not a count: phases 1 and 3
// alone give 3. With nothing assigned it is 0, and GetPhaseStatus then refuses every explicit
// phase.
LONG CMemStatusStore::NumPhases() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  LONG n = 0;
  for (const auto& [key, phase] : m_phases) n = std::max(n, phase);
  return n;
}

// Finds the unit or appends it, and answers its position plus one: the first unit gets 1, the next
// 2, and asking for the first again gives 1. Adding at the end keeps numbers already handed out
// valid. The period is left out, so one number serves all periods of a unit.
LONG CMemStatusStore::UnitNumber(LONG s, LONG y, LONG e, LONG par, LONG v) {
  const std::array<LONG, 5> unit{s, y, e, QxMemIsNodeValue(v) ? par : -1, v};
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = std::find(m_units.begin(), m_units.end(), unit);
  if (it == m_units.end()) it = m_units.insert(m_units.end(), unit);
  return static_cast<LONG>(it - m_units.begin()) + 1;
}

// Inverse of UnitNumber. Numbers below 1 or above the units handed out so far are refused with
// *unit unchanged.
bool CMemStatusStore::UnitOf(LONG number, std::array<LONG, 5>* unit) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (number < 1 || number > static_cast<LONG>(m_units.size())) return false;
  *unit = m_units[static_cast<size_t>(number - 1)];
  return true;
}

void CMemStatusStore::AddImpact(CMemImpact impact) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_impacts.push_back(std::move(impact));
}

// Returns a copy made under the lock, so the caller can walk it while other threads add impacts.
std::vector<CMemImpact> CMemStatusStore::Impacts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_impacts;
}

void CMemStatusStore::RecordPhaseStatusCall(const CMemPhaseStatusCall& call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_phaseCalls.push_back(call);
}

std::vector<CMemPhaseStatusCall> CMemStatusStore::PhaseStatusCalls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_phaseCalls;
}

// Keeps just the latest call; each new one overwrites the last.
void CMemStatusStore::RecordCalcStatusCall(const CMemCalcStatusDetail& detail) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastCalcStatusCall = detail;
}

CMemCalcStatusDetail CMemStatusStore::LastCalcStatusCall() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastCalcStatusCall;
}

LONG QxMemCalcStatusWord(const CMemApplication& app, const CMemUnitKey& unit) {
  LONG word = 0;
  if (app.Status().CalcStatus(unit, &word)) return word;
  CMemCellKey pattern;
  // Positions not set below stay open, so a cell in any view, account, partner or custom member
  // makes the unit count as having data. A stored word, even 0, has already won over this search.
  pattern.fill(kMemOpen);
  pattern[kS] = unit[0];
  pattern[kY] = unit[1];
  pattern[kP] = unit[2];
  pattern[kE] = unit[3];
  pattern[kPar] = unit[4];
  pattern[kV] = unit[5];
  return app.FindCells(pattern).empty() ? 0 : kMemStatusHasData;
}

// ---- the calculation-status component ---------------------------------------------------

HRESULT CMemCalcStatus::GetProcessUnitStatus(LONG lScenario, LONG lYear, LONG lPeriod, LONG lEntity, LONG lParent,
                                             LONG lValue, LONG, DOUBLE* pdTimestamp, LONG* plWord,
                                             LONG* plUnitWord) {
  // The outputs get their defaults before the pointer check, so a refused call leaves defined
  // values behind; QxMemPreset therefore has to accept a null pointer.
  QxMemPreset(pdTimestamp, 0.0);
  QxMemPreset(plWord, 0);
  QxMemPreset(plUnitWord, 0);
  QX_MEM_OP("IQxvDSCalcStatus::GetProcessUnitStatus");
  if (!pdTimestamp || !plWord || !plUnitWord) return E_POINTER;
  if (!Known(kMemDimScenario, lScenario) || !Known(kMemDimYear, lYear) || !Known(kMemDimPeriod, lPeriod) ||
      !Known(kMemDimEntity, lEntity) || !Known(kMemDimValue, lValue))
    return E_INVALIDARG;
  CMemStatusStore& store = m_app->Status();
  // The key drops the parent of a value that is not a node value, and UnitNumber does the same, so
  // word and number speak of the same unit.
  const CMemUnitKey unit = CMemStatusStore::Unit(lScenario, lYear, lPeriod, lEntity, lParent, lValue);
  *plWord = QxMemReviewBits(store.ReviewLevel(unit, 1));
  *plUnitWord = store.UnitNumber(lScenario, lYear, lEntity, lParent, lValue);
  return S_OK;
}

HRESULT CMemCalcStatus::ImpactCalcStatus(LONG lScenario, LONG lYear, LONG lPeriod, LONG lToPeriod, LONG lEntity,
                                         LONG lParent, LONG lValue, VARIANT varFlags, IUnknown* pIUnkData) {
  QX_MEM_OP("IQxvDSCalcStatus::ImpactCalcStatus");
  if (!pIUnkData) return E_POINTER;
  if (!Known(kMemDimScenario, lScenario) || !Known(kMemDimYear, lYear) || !Known(kMemDimPeriod, lPeriod) ||
      !Known(kMemDimPeriod, lToPeriod) || !Known(kMemDimEntity, lEntity) || !Known(kMemDimValue, lValue))
    return E_INVALIDARG;
  CMemImpact impact{lScenario, lYear, lPeriod, lToPeriod, lEntity, lParent, lValue, {}};
  // The flags are positional, one per period member: with 12 periods, 11 or 13 flags are refused.
  // Nothing has been stored at this point.
  if (varFlags.vt != (VT_ARRAY | VT_I4) || !QxMemReadIds(varFlags, &impact.flags) ||
      impact.flags.size() != m_app->Dim(kMemDimPeriod).Members().size())
    return E_INVALIDARG;
  // Has to be worked out before the move below, which takes the flags out of the local impact.
  const bool impacted = std::any_of(impact.flags.begin(), impact.flags.end(), [](LONG f) { return f != 0; });
  CMemStatusStore& store = m_app->Status();
  store.AddImpact(std::move(impact));
  if (!impacted) return S_OK;
  // If both periods are the same, the second pass ORs in the same bits again and changes nothing.
  for (LONG period : {lPeriod, lToPeriod}) {
    const CMemUnitKey unit = CMemStatusStore::Unit(lScenario, lYear, period, lEntity, lParent, lValue);
    // The start word is worked out before AddCalcStatusBits takes the lock, which matters because
    // the store's mutex cannot be locked twice by one thread. Starting from it keeps
    // kMemStatusHasData for a unit whose word was so far only derived from its cells; a stored
    // word replaces that derivation.
    store.AddCalcStatusBits(unit, kMemStatusNeeded | kMemStatusCalculate, QxMemCalcStatusWord(*m_app, unit));
  }
  return S_OK;
}

HRESULT CMemCalcStatus::GetPhaseStatus(LONG lScenario, LONG lPeriod, LONG lAccount, LONG lICP, LONG lCustom1,
                                       LONG lCustom2, LONG lCustom3, LONG lCustom4, LONG lPhase, LONG lUnitWord,
                                       LONG* plStatus) {
  // *plStatus is an in/out word: left as the caller gave it unless a level is answered.
  QX_MEM_OP("IQxvDSCalcStatus::GetPhaseStatus");
  CMemStatusStore& store = m_app->Status();
  // Recorded ahead of the checks, so refused calls show up in PhaseStatusCalls too.
  store.RecordPhaseStatusCall(
      {lScenario, lPeriod, lAccount, lICP, {lCustom1, lCustom2, lCustom3, lCustom4}, lPhase, lUnitWord});
  if (!plStatus) return E_POINTER;
  std::array<LONG, 5> unit{};
  // The unit word must be a number that UnitNumber handed out, and for this same scenario. The
  // period comes from the call, since the number does not carry one.
  if (!store.UnitOf(lUnitWord, &unit) || unit[0] != lScenario || !Known(kMemDimPeriod, lPeriod)) return E_INVALIDARG;
  LONG phase = lPhase;
  if (phase == -1) {
    const LONG group = m_app->SubmissionGroupOf(lAccount, lICP, {lCustom1, lCustom2, lCustom3, lCustom4});
    phase = group == -1 ? -1 : store.PhaseOfGroup(lScenario, lPeriod, group);
    if (phase == -1) return S_OK;
  } else if (phase < 1 || phase > store.NumPhases()) {
    return E_INVALIDARG;
  }
  // The stored unit is scenario, year, entity, parent, value, so indexes 1 to 4 are spread around
  // the period here. The level then replaces just the review bits of the caller's word.
  const LONG level =
      store.ReviewLevel(CMemStatusStore::Unit(lScenario, unit[1], lPeriod, unit[2], unit[3], unit[4]), phase);
  *plStatus = (*plStatus & ~kMemReviewBitsMask) | QxMemReviewBits(level);
  return S_OK;
}

HRESULT CMemCalcStatus::GetSubmissionPhase(LONG lScenario, LONG lPeriod, LONG lGroup, LONG* plPhase) {
  QxMemPreset(plPhase, -1);
  QX_MEM_OP("IQxvDSCalcStatus::GetSubmissionPhase");
  if (!plPhase) return E_POINTER;
  // The group itself is not checked: an unknown one simply has no phase and gets the error below.
  if (!Known(kMemDimScenario, lScenario) || !Known(kMemDimPeriod, lPeriod)) return E_INVALIDARG;
  const LONG phase = m_app->Status().PhaseOfGroup(lScenario, lPeriod, lGroup);
  if (phase == -1) return QXV_E_NO_SUBMISSION_PHASE;
  *plPhase = phase;
  return S_OK;
}
