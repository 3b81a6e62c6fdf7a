// QxvDSRulesOMDispatchTables.h - the dispatch tables of the component's dual
// interfaces, defined in QxvDSRulesOMDispatch.cpp. Declared here so that
// every class that serves IDispatch from a table sees the specialisation.
#pragma once

#include "QxDispatch.h"
#include "QxvDSRulesOMInterfaces.h"
#include "QxvRulesOMInterfaces.h"

// Every interface with a table, once: the declarations below and whatever
// must cover each table (the fault sweep, say) expand this one list, so that
// a table added here cannot be left out of them.
#define QXV_FOR_EACH_DISPATCH_INTERFACE(X) \
  X(IQxvDSRulesOMInit) \
  X(IQxvDSRulesOM) \
  X(IQxvDSRulesOMValidate) \
  X(IQxvDSRulesOMEvents) \
  X(IQxvRulesOMScenarios) \
  X(IQxvRulesOMYears) \
  X(IQxvRulesOMPeriods) \
  X(IQxvRulesOMViews) \
  X(IQxvRulesOMEntities) \
  X(IQxvRulesOMValues) \
  X(IQxvRulesOMAccounts) \
  X(IQxvRulesOMICPs) \
  X(IQxvRulesOMCustom) \
  X(IQxvRulesOMApplication) \
  X(IQxvRulesOMNodes) \
  X(IQxvRulesOMCurrencies) \
  X(IQxvRulesOMDataCache) \
  X(IQxvRulesDataUnit) \
  X(IQxvStatutoryDescendantInfo)

#define QXV_DECLARE_DISPATCH_TABLE(Itf) \
  template <>                           \
  const QxDispTable& QxDispTableOf<Itf>();
QXV_FOR_EACH_DISPATCH_INTERFACE(QXV_DECLARE_DISPATCH_TABLE)
#undef QXV_DECLARE_DISPATCH_TABLE
