// MemStatusStore.h - the process-management state of an application: the
// calculation-status words and review levels of its data units, the phase
// each submission group belongs to, the impacts the rules sent, and the
// process-unit numbers handed out to the rules object.
//
// Part of the application model (CMemApplication::Status()); the data
// component answers the calculation status from it, the calculation-status
// component the rest. It changes at any time, so it has its own mutex.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "QxTypes.h"

// A data unit: scenario, year, period, entity, parent (-1 unless the value is
// a node value 1 to 8), value.
using CMemUnitKey = std::array<LONG, 6>;

// Bits of a calculation-status word that the rules object reads.
inline constexpr LONG kMemStatusNoAccess = 0x100;
inline constexpr LONG kMemStatusHasData = 0x40000;
inline constexpr LONG kMemStatusNoDataBelow = 0x100000;  // " ND"
inline constexpr LONG kMemStatusSystemChanged = 0x200000;
inline constexpr LONG kMemStatusCalculate = 0x400000;
inline constexpr LONG kMemStatusTranslate = 0x800000;
inline constexpr LONG kMemStatusConsolidate = 0x1000000;
inline constexpr LONG kMemStatusNeeded = 0x2000000;  // with one of the three above: that step is due
inline constexpr LONG kMemStatusLocked = 0x4000000;

// A review level (1 to 15) as the four bits of a phase status word:
// 0x100000 counts 8, 0x200000 4, 0x400000 2, 0x800000 1.
LONG QxMemReviewBits(LONG level);
inline constexpr LONG kMemReviewBitsMask = 0xF00000;
inline constexpr LONG kMemReviewNotStarted = 1;
inline constexpr LONG kMemMaxReviewLevel = 15;

// What ImpactCalcStatus received.
struct CMemImpact {
  LONG scenario, year, period, toPeriod, entity, parent, value;
  std::vector<LONG> flags;  // one per application period
};

// The arguments of one GetPhaseStatus call.
struct CMemPhaseStatusCall {
  LONG scenario, period, account, icp;
  std::array<LONG, 4> custom;
  LONG phase, unitWord;
};

// The detail arguments of one GetCalcStatus call, after scenario to value:
// account, ICP, Custom1 to Custom4 and the five that follow them.
using CMemCalcStatusDetail = std::array<LONG, 11>;

class CMemStatusStore {
 public:
  // The key of a data unit, the parent dropped for a value that is no node value.
  static CMemUnitKey Unit(LONG s, LONG y, LONG p, LONG e, LONG par, LONG v);

  // The calculation-status word stored for a data unit; false when none is.
  bool CalcStatus(const CMemUnitKey& unit, LONG* word) const;
  void SetCalcStatus(const CMemUnitKey& unit, LONG word);
  // Adds bits to the word of a data unit, starting from `start` when it has none.
  void AddCalcStatusBits(const CMemUnitKey& unit, LONG bits, LONG start);

  // The review level of a data unit (value: the entity's currency member) in
  // a phase; kMemReviewNotStarted when none is stored.
  LONG ReviewLevel(const CMemUnitKey& unit, LONG phase) const;
  void SetReviewLevel(const CMemUnitKey& unit, LONG phase, LONG level);

  // The phase (1 to 9) of a submission group in a scenario and period; -1 when it is in none.
  LONG PhaseOfGroup(LONG scenario, LONG period, LONG group) const;
  void SetPhaseOfGroup(LONG scenario, LONG period, LONG group, LONG phase);
  // The highest phase any group is in: the application's phases are 1 to it.
  LONG NumPhases() const;

  // The number of a process unit (scenario, year, entity, parent, value), the
  // same for the same unit; never 0. UnitOf answers false for an unknown number.
  LONG UnitNumber(LONG s, LONG y, LONG e, LONG par, LONG v);
  bool UnitOf(LONG number, std::array<LONG, 5>* unit) const;

  void AddImpact(CMemImpact impact);
  std::vector<CMemImpact> Impacts() const;
  void RecordPhaseStatusCall(const CMemPhaseStatusCall& call);
  std::vector<CMemPhaseStatusCall> PhaseStatusCalls() const;
  // The detail arguments of the last GetCalcStatus call; all -1 before the first.
  void RecordCalcStatusCall(const CMemCalcStatusDetail& detail);
  CMemCalcStatusDetail LastCalcStatusCall() const;

 private:
  mutable std::mutex m_mutex;
  std::map<CMemUnitKey, LONG> m_words;
  std::map<std::pair<CMemUnitKey, LONG>, LONG> m_levels;
  std::map<std::tuple<LONG, LONG, LONG>, LONG> m_phases;
  std::vector<std::array<LONG, 5>> m_units;
  std::vector<CMemImpact> m_impacts;
  std::vector<CMemPhaseStatusCall> m_phaseCalls;
  CMemCalcStatusDetail m_lastCalcStatusCall{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
