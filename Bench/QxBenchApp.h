// QxBenchApp.h - the frame of the benchmark applications: one monthly
// frequency, one currency, the scenario Actual (year-to-date), the year 2025
// and the period Jan, under the IDs below. Each benchmark adds its own
// entities, accounts and custom members.
#pragma once

#include "MemBuilder.h"

namespace qx_bench {

inline constexpr LONG kMonthly = 1, kUSD = 1, kActual = 10, k2025 = 20, kJan = 30;

// Puts the frame into a new builder, with the member "None" (ID 0) in each custom dimension.
inline void AddOnePeriodFrame(CMemAppBuilder& b) {
  b.Frequency(kMonthly, u"Monthly").Currency(kUSD, u"USD");
  b.Scenario(kActual, u"Actual", kMonthly, kMemViewYTD, true);
  b.Year(k2025, u"2025");
  b.Period(kJan, u"Jan", kMonthly, 0);
  for (int n = 1; n <= 4; ++n) b.Custom(n, 0, u"None");
}

}  // namespace qx_bench
