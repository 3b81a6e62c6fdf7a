// QxParseCacheTestSupport.h - the setting ParseCacheSize, written as an
// administrator would, for the parse caches that module start-up makes next.
#pragma once

#include <gtest/gtest.h>

#include "QxPlatform.h"
#include "QxRegistryProfile.h"

inline void QxTestSetParseCacheSize(DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tessarin Solutions\\Calvora\\Server", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, kQxSettingParseCacheSize, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
}
