/*
 * Tells which user the process acts as and whether a user belongs to a group, as the system's user
 * and group databases have it.
 */
#include "platform/accounts.h"

#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace kw {

uid_t effectiveUser() {
    return ::geteuid();
}

bool userIsInGroup(uid_t user, gid_t group) {
    std::vector<char> buffer(16384);
    passwd account{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &account, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    // The primary group is tested on its own, because gr_mem need not list users who have the
    // group only through their passwd entry.
    if (account.pw_gid == group)
        return true;
    std::vector<char> groupBuffer(65536);
    struct group entry {};
    struct group* groupFound = nullptr;
    if (::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &groupFound) != 0 ||
        groupFound == nullptr)
        return false;
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
        if (std::strcmp(*member, account.pw_name) == 0)
            return true;
    return false;
}

} // namespace kw
