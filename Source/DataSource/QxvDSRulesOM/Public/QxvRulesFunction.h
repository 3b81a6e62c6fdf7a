// QxvRulesFunction.h - the rules-function codes.
//
// The host names the rules function about to run with SetRulesFunction; the
// rules object keeps it in m_lRulesFunction (-1 for none) and its methods that
// are legal under one rules function only compare against these codes, as the
// rule-file check does when it sets the rules function of each call it tests.
// The numbers are the host's: never renumber. Types only, so that the host's
// rule-file reader can take the codes without the component.
#pragma once

#include "QxTypes.h"

inline constexpr LONG QXV_RF_CALCULATE = 0;
inline constexpr LONG QXV_RF_TRANSLATE = 1;
inline constexpr LONG QXV_RF_CONSOLIDATE = 2;
inline constexpr LONG QXV_RF_NOINPUT = 3;
inline constexpr LONG QXV_RF_ALLOCATE = 6;
inline constexpr LONG QXV_RF_STATEMENT_DATAUNIT = 7;  // each QX.Exp names its own data unit
inline constexpr LONG QXV_RF_INPUT = 17;
inline constexpr LONG QXV_RF_DYNAMIC = 18;
inline constexpr LONG QXV_RF_TRANSACTIONS = 19;
