#pragma once
// Opening an address. The game only opens app-store pages, "market://details?id=" followed by
// a package id, so nothing else is handed on: any other text is refused and logged. The address
// goes to `xdg-open` as one argument (no shell).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

inline constexpr std::string_view kStoreAddressPrefix = "market://details?id=";

/// A package id: dot-separated names, at least two, each a letter then letters, digits or '_'
/// ("com.example.game"); at most 255 characters.
[[nodiscard]] bool IsStorePackageId(std::string_view id);
/// kStoreAddressPrefix followed by a package id, nothing else.
[[nodiscard]] bool IsStoreAddress(std::string_view url);

/// Starts a program from an argument vector (argv[0] is the program); false when it could not.
using UrlLauncher = std::function<bool(const std::vector<std::string>& argv)>;
/// Tests replace the launcher; an empty one restores the default (posix_spawnp, not waited for).
void SetUrlLauncher(UrlLauncher launcher);

/// False when the address was refused or the launch failed.
bool OpenURL(std::string_view url);

}  // namespace eng
