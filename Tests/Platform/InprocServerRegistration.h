// InprocServerRegistration.h - the registry entry through which
// CoCreateInstance finds the test library's class, for the tests that load it.
#pragma once

#include <string>

#include "QxTestSupport.h"

// The class of TestInprocServer.cpp.
inline constexpr CLSID kQxTestLibraryClass = QxGuid("6A1E2F40-1B2C-4D3E-8F90-A1B2C3D4E5F6");

// CLSID\{clsid}\InprocServer32 naming the library at path.
inline void RegisterInprocServer(REFCLSID clsid, const char* path) {
  OLECHAR guid[40];
  StringFromGUID2(clsid, guid, 40);
  std::u16string key = std::u16string(u"CLSID\\") + guid + u"\\InprocServer32";
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  std::u16string value = QxFromUtf8(path);
  ASSERT_EQ(RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(OLECHAR))),
            ERROR_SUCCESS);
  RegCloseKey(h);
}
