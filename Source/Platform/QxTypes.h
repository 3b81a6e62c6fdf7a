// QxTypes.h - the fixed-width types of the component's home platform.
//
// Every type that crosses an interface has the width it has on 32-bit
// Windows: a type-library `long` is 32 bits here too, text is UTF-16.
// C++ `long` and `wchar_t` are wider on Linux and never cross an interface.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#define QXP_API __attribute__((visibility("default")))

using LONG = int32_t;
using ULONG = uint32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using HRESULT = int32_t;
using SCODE = int32_t;
using BOOL = int32_t;
using VARIANT_BOOL = int16_t;
using OLECHAR = char16_t;
using WCHAR = char16_t;
using CHAR = char;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using INT = int32_t;
using UINT = uint32_t;
using FLOAT = float;
using DOUBLE = double;
using VARTYPE = uint16_t;
using DISPID = LONG;
using MEMBERID = DISPID;
using LCID = DWORD;
using LANGID = WORD;
using REGSAM = DWORD;
using SIZE_T = size_t;
using HANDLE = void*;

using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;

// A BSTR points at the first character of a length-prefixed UTF-16 buffer;
// a null BSTR means the empty text.
using BSTR = OLECHAR*;

static_assert(sizeof(LONG) == 4, "a type-library long is 32 bits");
static_assert(sizeof(ULONG) == 4);
static_assert(sizeof(HRESULT) == 4, "HRESULT is 32 bits");
static_assert(sizeof(BOOL) == 4);
static_assert(sizeof(VARIANT_BOOL) == 2);
static_assert(sizeof(OLECHAR) == 2, "text is UTF-16");
static_assert(sizeof(DWORD) == 4);
static_assert(sizeof(WORD) == 2);
static_assert(sizeof(VARTYPE) == 2);
static_assert(sizeof(DISPID) == 4);
static_assert(sizeof(DOUBLE) == 8);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// A cell amount without data is the double with all 64 bits set. It is a NaN,
// so only its bits tell it from other NaNs; never compare it as a number.
inline constexpr ULONGLONG kQxNoDataBits = ~ULONGLONG{0};
inline constexpr bool QxIsNoData(DOUBLE d) noexcept { return std::bit_cast<ULONGLONG>(d) == kQxNoDataBits; }
inline constexpr DOUBLE QxNoData() noexcept { return std::bit_cast<DOUBLE>(kQxNoDataBits); }
