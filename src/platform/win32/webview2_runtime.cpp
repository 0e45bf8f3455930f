#include "platform/win32/webview2_runtime.hpp"

#include <windows.h>

namespace pemtrix::platform::win32 {

namespace {

// The runtime's EdgeUpdate client. A 64-bit program reads the machine-wide
// key under WOW6432Node, where the 32-bit updater writes it.
constexpr wchar_t kMachineKey[] =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kUserKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::wstring> version_under(HKEY root, const wchar_t* key) {
  wchar_t version[64] = {};
  DWORD size = sizeof version;
  if (RegGetValueW(root, key, L"pv", RRF_RT_REG_SZ, nullptr, version, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const std::wstring value = version;
  if (value.empty() || value == L"0.0.0.0") return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::wstring> installed_webview2_version() {
  if (auto machine = version_under(HKEY_LOCAL_MACHINE, kMachineKey)) return machine;
  return version_under(HKEY_CURRENT_USER, kUserKey);
}

}  // namespace pemtrix::platform::win32
