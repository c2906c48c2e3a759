#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ui/appinfo.h"
#include "ui/inifile.h"

// Every key the window keeps in its settings file, with its section, its type and its default,
// in one place. Code reads and writes a key through these, never through a section and key spelt
// out again:
//
//   const int volume = ReadSetting(ini, AppSettings::Volume);
//   WriteSetting(ini, AppSettings::Volume, 60);
//
// A key whose default is only known at run time (the documents folder, the centred position, the
// core count, the chosen format's own default) is a TRuntimeSettingKey: its comment says what the
// default is, and the caller passes it in. The presets' sections ([UserSet<n>]) are numbered and
// hold a whole set each; presetstore.cpp keeps those keys.
//
// Qt-free, so the same keys serve any tool that reads the file.

template <typename T>
struct TSettingKey {
  std::string_view Section;
  std::string_view Name;
  // A text key's default is a literal; its value is read as a std::string.
  std::conditional_t<std::is_same_v<T, std::string>, std::string_view, T> Default;
};

template <typename T>
struct TRuntimeSettingKey {
  std::string_view Section;
  std::string_view Name;
};

namespace AppSettings {
// [Position] The window's top-left corner; default: centred on the screen.
inline constexpr TRuntimeSettingKey<int> Left{"Position", "Left"};
inline constexpr TRuntimeSettingKey<int> Top{"Position", "Top"};
// [Directories] Where the add dialog and the output folder chooser start; default: the user's
// documents folder.
inline constexpr TRuntimeSettingKey<std::string> SourceDir{"Directories", "SourceDir"};
inline constexpr TRuntimeSettingKey<std::string> DestDir{"Directories", "DestDir"};
// [Settings] The preview's volume, 0 … 200 on its bar.
inline constexpr TSettingKey<int> Volume{"Settings", "Volume", 40};
// [Settings] Songs a run processes at once; default: one per core.
inline constexpr TRuntimeSettingKey<int> Jobs{"Settings", "Jobs"};
// [Settings] The results' format by its command-line name, and the format's quality or bit rate
// (default: the format's own).
inline constexpr TSettingKey<std::string> Format{"Settings", "Format", "wav"};
inline constexpr TRuntimeSettingKey<int> FormatSetting{"Settings", "FormatSetting"};
// [Settings] "Suggested settings for each song" in a run.
inline constexpr TSettingKey<bool> AutoSettings{"Settings", "AutoSettings", false};
// [Settings] The window's language: "ja", "en" or "auto" (the locale's).
inline constexpr TSettingKey<std::string> Language{"Settings", "Language", "auto"};
// [Network] Whether the user lets the program look for a newer version; missing until asked.
inline constexpr TSettingKey<bool> UpdateCheck{"Network", "UpdateCheck", false};
// [Network] Where the program's pages and its version file live.
inline constexpr TSettingKey<std::string> AppBaseUrl{"Network", "AppBaseUrl", AppInfo::BaseUrl};
}  // namespace AppSettings

inline int ReadSettingValue(const TIniFile& ini, std::string_view section, std::string_view name, int fallback) {
  return ini.ReadInteger(section, name, fallback);
}
inline bool ReadSettingValue(const TIniFile& ini, std::string_view section, std::string_view name, bool fallback) {
  return ini.ReadBool(section, name, fallback);
}
inline std::string ReadSettingValue(const TIniFile& ini, std::string_view section, std::string_view name,
                                    std::string_view fallback) {
  return ini.ReadString(section, name, std::string(fallback));
}

inline bool WriteSettingValue(TIniFile& ini, std::string_view section, std::string_view name, int value) {
  return ini.WriteInteger(section, name, value);
}
inline bool WriteSettingValue(TIniFile& ini, std::string_view section, std::string_view name, bool value) {
  return ini.WriteBool(section, name, value);
}
inline bool WriteSettingValue(TIniFile& ini, std::string_view section, std::string_view name, std::string_view value) {
  return ini.WriteString(section, name, value);
}

// What a key of type T is given as: a text as a std::string_view, anything else as itself.
template <typename T>
using TSettingArg = std::conditional_t<std::is_same_v<T, std::string>, std::string_view, T>;

template <typename T>
T ReadSetting(const TIniFile& ini, const TSettingKey<T>& key) {
  return ReadSettingValue(ini, key.Section, key.Name, key.Default);
}

template <typename T>
T ReadSetting(const TIniFile& ini, const TRuntimeSettingKey<T>& key, std::type_identity_t<TSettingArg<T>> fallback) {
  return ReadSettingValue(ini, key.Section, key.Name, fallback);
}

// Whether the file holds the key with a value (an empty value counts as missing).
template <typename Key>
bool HasSetting(const TIniFile& ini, const Key& key) {
  return !ini.ReadString(key.Section, key.Name, "").empty();
}

template <typename T>
bool WriteSetting(TIniFile& ini, const TSettingKey<T>& key, std::type_identity_t<TSettingArg<T>> value) {
  return WriteSettingValue(ini, key.Section, key.Name, value);
}

template <typename T>
bool WriteSetting(TIniFile& ini, const TRuntimeSettingKey<T>& key, std::type_identity_t<TSettingArg<T>> value) {
  return WriteSettingValue(ini, key.Section, key.Name, value);
}
