// CQxvDSRulesOMParseCache.h - the three process-wide parse caches (whole
// statements, right-hand sides, POV strings) shared by every rules object.
#pragma once

// Module start-up: each reads ParseCacheSize and makes its cache when none
// exists; a cache that cannot be made is reported and stays absent.
void CreateStatementParseCache();
void CreateExpressionParseCache();
void CreatePOVParseCache();
// Module shut-down: empties and deletes the three caches.
void DestroyAllParseCaches();
// The reset of every rules object: empties each cache that exists.
void ClearAllParseCaches();
