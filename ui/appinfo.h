#pragma once

// The program's version and the maker's address for it.
namespace AppInfo {
inline constexpr const char* Version = "1.66";
inline constexpr const char* BaseUrl = "https://www.tallowmere.example/hushwave/";
}  // namespace AppInfo
