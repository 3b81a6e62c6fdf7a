// CQxvDSRulesOMParseCache.cpp - the process-wide parse caches.
#include "CQxvDSRulesOMParseCache.h"

void CreateStatementParseCache() {}
void CreateExpressionParseCache() {}
void CreatePOVParseCache() {}
void DestroyAllParseCaches() {}
void ClearAllParseCaches() {}
