#pragma once
#include <cstdint>

// Result codes of the record classes: zero or positive is success, negative a
// failure. The values are the ones the program has always used.
using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT DB_S_ENDOFROWSET = 0x00040EC6;
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
inline constexpr HRESULT DB_E_NOTABLE = HRESULT(0x80040E37u);        // statement failed
inline constexpr HRESULT DB_E_BADCOLUMNID = HRESULT(0x80040E11u);    // a bound column is missing
inline constexpr HRESULT DB_E_BADROWHANDLE = HRESULT(0x80040E04u);   // no current row
inline constexpr HRESULT DB_E_NOTSUPPORTED = HRESULT(0x80040E53u);   // read-only record
inline constexpr HRESULT DB_E_ERRORSOCCURRED = HRESULT(0x80040E21u); // a write failed
inline constexpr HRESULT DB_E_DATAOVERFLOW = HRESULT(0x80040E57u);   // a value exceeds its buffer

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
