#pragma once

#include <string>

namespace zx {

// The system's own check that a password is an account's (Linux: PAM, service "zentrix";
// Windows: the system's logon check). Empty when it is; otherwise why not, in words that do
// not say whether the account or the password was wrong.
std::string CheckPassword(const std::string& account, const std::string& password);

// The account's full name as the user database gives it (its first GECOS field); empty where
// it gives none.
std::string FullNameOf(const std::string& account);

// Whether the account belongs to the group (as its primary group or a member).
bool InGroup(const std::string& account, const std::string& group);

} // namespace zx
