// QxHResult.h - HRESULTs and Win32 error codes, with their standard numbers.
//
// Callers compare numbers, so every standard code keeps the value it has on
// the home platform. The component's own codes come from QxErrorCodes.def;
// `QxHResultName` turns any known code into its name for test output.
#pragma once

#include "QxTypes.h"

constexpr HRESULT QxHr(uint32_t v) { return static_cast<HRESULT>(v); }

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

inline constexpr LONG FACILITY_ITF = 4;
inline constexpr LONG FACILITY_WIN32 = 7;
inline constexpr LONG FACILITY_DISPATCH = 2;

constexpr HRESULT MAKE_HRESULT(uint32_t sev, uint32_t fac, uint32_t code) {
  return QxHr((sev << 31) | (fac << 16) | (code & 0xFFFF));
}
constexpr HRESULT HRESULT_FROM_WIN32(DWORD err) {
  return static_cast<HRESULT>(err) <= 0 ? static_cast<HRESULT>(err) : QxHr((err & 0xFFFF) | 0x80070000u);
}
constexpr DWORD HRESULT_CODE(HRESULT hr) { return static_cast<DWORD>(hr) & 0xFFFF; }

// Standard HRESULTs: name, number, and the one-line meaning the host and the
// tests print beside them, as this component meets each code.
// clang-format off
#define QX_STANDARD_HRESULTS(X) \
  X(S_OK, 0x00000000, "success") \
  X(S_FALSE, 0x00000001, "success, with a negative answer") \
  X(E_NOTIMPL, 0x80004001, "not built yet") \
  X(E_NOINTERFACE, 0x80004002, "the object does not offer the interface asked for") \
  X(E_POINTER, 0x80004003, "a required output pointer is null") \
  X(E_ABORT, 0x80004004, "the operation was cancelled") \
  X(E_FAIL, 0x80004005, "unspecified failure, usually of a sibling component") \
  X(E_UNEXPECTED, 0x8000FFFF, "the object is not initialised, or the call comes out of order") \
  X(E_ACCESSDENIED, 0x80070005, "access denied") \
  X(E_HANDLE, 0x80070006, "the handle is not valid") \
  X(E_OUTOFMEMORY, 0x8007000E, "out of memory") \
  X(E_INVALIDARG, 0x80070057, "an argument is not valid, or a sibling component refused a member (such as a dimension the POV leaves open)") \
  X(DISP_E_UNKNOWNINTERFACE, 0x80020001, "the interface identifier passed to Invoke is not IID_NULL") \
  X(DISP_E_MEMBERNOTFOUND, 0x80020003, "the object has no such property or method for this kind of call") \
  X(DISP_E_PARAMNOTFOUND, 0x80020004, "a named argument is not a parameter of the member") \
  X(DISP_E_TYPEMISMATCH, 0x80020005, "an argument cannot be converted to the type of its parameter") \
  X(DISP_E_UNKNOWNNAME, 0x80020006, "the object has no property or method of that name") \
  X(DISP_E_NONAMEDARGS, 0x80020007, "the member takes no named arguments") \
  X(DISP_E_BADVARTYPE, 0x80020008, "an argument has a VARIANT type that is not valid") \
  X(DISP_E_EXCEPTION, 0x80020009, "the member failed; its code is in the exception information") \
  X(DISP_E_OVERFLOW, 0x8002000A, "an argument does not fit the type of its parameter") \
  X(DISP_E_BADINDEX, 0x8002000B, "an index is outside the array") \
  X(DISP_E_UNKNOWNLCID, 0x8002000C, "the locale is not known") \
  X(DISP_E_ARRAYISLOCKED, 0x8002000D, "the array is locked") \
  X(DISP_E_BADPARAMCOUNT, 0x8002000E, "the member takes another number of arguments") \
  X(DISP_E_PARAMNOTOPTIONAL, 0x8002000F, "a required argument is missing") \
  X(TYPE_E_ELEMENTNOTFOUND, 0x8002802B, "no such element in the type information") \
  X(CLASS_E_NOAGGREGATION, 0x80040110, "the class cannot be aggregated") \
  X(CLASS_E_CLASSNOTAVAILABLE, 0x80040111, "the library does not serve that class") \
  X(REGDB_E_READREGDB, 0x80040150, "the registry could not be read") \
  X(REGDB_E_WRITEREGDB, 0x80040151, "the registry could not be written") \
  X(REGDB_E_CLASSNOTREG, 0x80040154, "the class is not registered") \
  X(CO_E_CLASSSTRING, 0x800401F3, "the text is not a valid class identifier or ProgID") \
  X(CO_E_DLLNOTFOUND, 0x800401F8, "the library of the class could not be loaded") \
  X(CO_E_ERRORINDLL, 0x800401F9, "the library of the class does not serve it") \
  X(SELFREG_E_CLASS, 0x80040201, "the classes could not be registered")
// clang-format on

#define QX_DEFINE_HRESULT(name, value, meaning) inline constexpr HRESULT name = QxHr(value);
QX_STANDARD_HRESULTS(QX_DEFINE_HRESULT)
#undef QX_DEFINE_HRESULT

// The component's own codes.
#define QX_ERROR(name, value, meaning) inline constexpr HRESULT name = QxHr(value);
#define QX_SIBLING_ERROR(name, value, meaning) inline constexpr HRESULT name = QxHr(value);
#include "QxErrorCodes.def"

// Win32 error codes (results of the registry and kernel functions).
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;
inline constexpr LONG ERROR_ALREADY_EXISTS = 183;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_NOT_OWNER = 288;
inline constexpr LONG ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

// The name of a standard or component code ("E_FAIL", "QXV_E_UNEXPECTED"),
// or null when the code is unknown.
QXP_API const char* QxHResultName(HRESULT hr);
// The one-line meaning of a standard or component code, or null when the code is unknown.
QXP_API const char* QxHResultMeaning(HRESULT hr);
