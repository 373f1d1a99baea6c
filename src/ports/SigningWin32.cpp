#include "Signing.h"

#include <windows.h>

#include <string>

namespace zx {
namespace {

std::wstring Wide(const std::string& text) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

} // namespace

std::string CheckPassword(const std::string& account, const std::string& password) {
    if (account.empty() || password.empty()) {
        return "an account and its password are needed";
    }
    std::wstring typed = Wide(password);
    HANDLE token = nullptr;
    // The system's own logon check, without a session: the account may be local or a domain's
    // ("DOMAIN\\name" or "name@domain").
    const BOOL ok = LogonUserW(Wide(account).c_str(), nullptr, typed.c_str(), LOGON32_LOGON_NETWORK,
                               LOGON32_PROVIDER_DEFAULT, &token);
    SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
    if (ok && token != nullptr) {
        CloseHandle(token);
        return {};
    }
    return "the account and password were not accepted";
}

std::string FullNameOf(const std::string&) {
    return {}; // the Windows build names signers by their account
}

bool InGroup(const std::string&, const std::string&) {
    return false; // approvers are named by account on Windows
}

} // namespace zx
