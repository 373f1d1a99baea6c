/*
 * Checks passwords and reads account facts through PAM and the system's user and group databases.
 * CheckPassword starts a PAM transaction for the service it names, with Answer as its
 * conversation, which reaches the typed copy through the data pointer. Authentication is followed
 * by the account check, and the transaction is ended with the last result before the copy is
 * zeroed. FullNameOf and InGroup each look the account up with getpwnam_r on a fixed buffer, and
 * report a failed lookup as empty or false.
 */
#include "Signing.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace zx {
namespace {

// PAM asks; the password typed is the only answer given, to prompts that hide what is typed.
int Answer(int count, const pam_message** messages, pam_response** responses, void* data) {
    // PAM_MAX_NUM_MSG bounds how many messages one call may carry. Any count outside 1 to that
    // bound fails the conversation.
    if (count <= 0 || count > PAM_MAX_NUM_MSG) {
        return PAM_CONV_ERR;
    }
    auto* replies = static_cast<pam_response*>(
        std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (replies == nullptr) {
        return PAM_BUF_ERR;
    }
    const auto* password = static_cast<const std::string*>(data);
    for (int i = 0; i < count; ++i) {
        // Only prompts that hide what is typed are answered. The others keep the null response
        // left by calloc.
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) {
            // PAM takes ownership of the reply array and of each duplicated string.
            replies[i].resp = strdup(password->c_str());
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

} // namespace

std::string CheckPassword(const std::string& account, const std::string& password) {
    if (account.empty() || password.empty()) {
        return "an account and its password are needed";
    }
    std::string typed = password;
    const pam_conv conversation{Answer, &typed};
    pam_handle_t* handle = nullptr;
    if (pam_start("zentrix", account.c_str(), &conversation, &handle) != PAM_SUCCESS) {
        return "the system's password check could not be started (PAM service \"zentrix\")";
    }
    // PAM_DISALLOW_NULL_AUTHTOK refuses accounts without a password. The account check (expiry,
    // access rules) runs only after authentication succeeds.
    int result = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (result == PAM_SUCCESS) {
        result = pam_acct_mgmt(handle, PAM_SILENT);
    }
    pam_end(handle, result);
    // What was typed does not stay in memory longer than the check.
    std::memset(typed.data(), 0, typed.size());
    return result == PAM_SUCCESS ? std::string()
                                 : std::string("the account and password were not accepted");
}

std::string FullNameOf(const std::string& account) {
    std::vector<char> buffer(1 << 14);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(account.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_gecos == nullptr) {
        return {};
    }
    const std::string gecos = found->pw_gecos;
    // Only the text before the first comma is kept: "Full Name,Room 4,," gives "Full Name", and a
    // field without commas is returned whole.
    return gecos.substr(0, gecos.find(','));
}

bool InGroup(const std::string& account, const std::string& group) {
    std::vector<char> buffer(1 << 16);
    passwd user{};
    passwd* foundUser = nullptr;
    if (getpwnam_r(account.c_str(), &user, buffer.data(), buffer.size(), &foundUser) != 0 ||
        foundUser == nullptr) {
        return false;
    }
    const gid_t primary = foundUser->pw_gid;
    std::vector<char> groupBuffer(1 << 16);
    ::group entry{};
    ::group* foundGroup = nullptr;
    if (getgrnam_r(group.c_str(), &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) !=
            0 ||
        foundGroup == nullptr) {
        return false;
    }
    // Primary membership lives in the user entry, not in the group's member list, so it is
    // compared by id before the list is searched.
    if (foundGroup->gr_gid == primary) {
        return true;
    }
    for (char** member = foundGroup->gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (account == *member) {
            return true;
        }
    }
    return false;
}

} // namespace zx
