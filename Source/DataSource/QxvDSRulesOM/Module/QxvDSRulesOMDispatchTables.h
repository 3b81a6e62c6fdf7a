// QxvDSRulesOMDispatchTables.h - the dispatch tables of the component's dual
// interfaces, defined in QxvDSRulesOMDispatch.cpp. Declared here so that
// every class that serves IDispatch from a table sees the specialisation.
#pragma once

#include "QxDispatch.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvRulesOMInterfaces.h"

template <>
const QxDispTable& QxDispTableOf<IQxvDSRulesOMInit>();
template <>
const QxDispTable& QxDispTableOf<IQxvDSRulesOM>();
template <>
const QxDispTable& QxDispTableOf<IQxvDSRulesOMValidate>();
template <>
const QxDispTable& QxDispTableOf<IQxvDSRulesOMEvents>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMScenarios>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMYears>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMPeriods>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMViews>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMEntities>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMValues>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMAccounts>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMICPs>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMCustom>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMApplication>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMNodes>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMCurrencies>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesOMDataCache>();
template <>
const QxDispTable& QxDispTableOf<IQxvRulesDataUnit>();
template <>
const QxDispTable& QxDispTableOf<IQxvStatutoryDescendantInfo>();
