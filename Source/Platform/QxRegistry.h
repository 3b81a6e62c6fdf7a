// QxRegistry.h - the registry: an in-memory tree shared by everything in the process.
//
// Results are Win32 error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED, ERROR_MORE_DATA ...), as on the home platform; a lack
// of memory is ERROR_NOT_ENOUGH_MEMORY, with nothing changed.
// Key and value names compare without regard to ASCII case.
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\Software\Classes.
// A handle grants the access it was opened with: reading values needs
// KEY_QUERY_VALUE, writing them KEY_SET_VALUE, creating subkeys KEY_CREATE_SUB_KEY.
#pragma once

#include "QxTypes.h"

struct QxRegHandle;
using HKEY = QxRegHandle*;
using PHKEY = HKEY*;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key; an empty or null subkey opens hKey itself anew.
QXP_API LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Opens a key, creating it and any missing keys on its path.
QXP_API LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                             REGSAM samDesired, void* lpSecurityAttributes, PHKEY phkResult,
                             DWORD* lpdwDisposition);
QXP_API LONG RegCloseKey(HKEY hKey);
// A null lpData asks only for the type and size. ERROR_MORE_DATA, with the
// needed size in *lpcbData, when the buffer is too small. Null or empty name:
// the key's default value.
QXP_API LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                              DWORD* lpcbData);
QXP_API LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                            DWORD cbData);
QXP_API LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Deletes a key without subkeys.
QXP_API LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Deletes a key with everything below it.
QXP_API LONG RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
// The name of the dwIndex-th subkey, in the order of creation; ERROR_NO_MORE_ITEMS past the end.
QXP_API LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD* lpcchName, DWORD* lpReserved,
                           LPWSTR lpClass, DWORD* lpcchClass, void* lpftLastWriteTime);

// Test hooks.
// Empties the whole registry.
QXP_API void QxTestRegistryReset();
// While set, opening the key root\path or any key below it with more than
// KEY_READ, or creating a key there, answers ERROR_ACCESS_DENIED.
QXP_API void QxTestRegistryDenyWrite(HKEY root, LPCWSTR path, bool deny);
// Number of registry handles currently open (to check that callers close theirs).
QXP_API unsigned QxTestRegistryOpenHandles();
