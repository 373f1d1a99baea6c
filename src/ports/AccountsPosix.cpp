/*
 * Looks up names and home folders for numeric ids with the reentrant getpwuid_r and getgrgid_r,
 * each call on a buffer of its own. Field runs one lookup and doubles its buffer on ERANGE. It
 * returns the group name, or for a user the name and home joined by a NUL byte, so one UserEntry
 * lookup feeds both UserNameOf and UserDatabaseHome. Failures come back empty, and the name
 * functions then fall back to the decimal id.
 */
#include "Accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <type_traits>
#include <vector>

namespace zx {
namespace {

// A buffer as large as the system suggests for one entry, grown while the entry does not fit.
template <typename Entry, typename Lookup> std::string Field(unsigned id, Lookup lookup) {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    for (;;) {
        Entry entry{};
        Entry* found = nullptr;
        const int error = lookup(id, &entry, buffer.data(), buffer.size(), &found);
        // Doubling stops once the buffer reaches 1 MiB. A further ERANGE then falls through to the
        // error check and returns empty.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr) {
            return {};
        }
        if constexpr (std::is_same_v<Entry, passwd>) {
            return std::string(found->pw_name != nullptr ? found->pw_name : "") + '\0' +
                   (found->pw_dir != nullptr ? found->pw_dir : "");
        } else {
            return found->gr_name != nullptr ? found->gr_name : "";
        }
    }
}

std::string UserEntry(unsigned uid) {
    return Field<passwd>(uid, [](unsigned id, passwd* e, char* b, std::size_t n, passwd** f) {
        return getpwuid_r(static_cast<uid_t>(id), e, b, n, f);
    });
}

} // namespace

std::string UserNameOf(unsigned uid) {
    const std::string entry = UserEntry(uid);
    // On a failed lookup the entry is empty, find gives npos and substr yields empty, so the uid
    // is printed instead.
    const std::string name = entry.substr(0, entry.find('\0'));
    return name.empty() ? std::to_string(uid) : name;
}

std::string GroupNameOf(unsigned gid) {
    const std::string name =
        Field<group>(gid, [](unsigned id, group* e, char* b, std::size_t n, group** f) {
            return getgrgid_r(static_cast<gid_t>(id), e, b, n, f);
        });
    return name.empty() ? std::to_string(gid) : name;
}

std::string UserDatabaseHome(unsigned uid) {
    const std::string entry = UserEntry(uid);
    const std::size_t split = entry.find('\0');
    // npos appears only for a failed lookup, since a user entry from Field always holds the
    // separator even when both fields are empty.
    return split == std::string::npos ? std::string() : entry.substr(split + 1);
}

} // namespace zx
