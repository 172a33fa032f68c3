#include "platform/accounts.h"

#include "platform/host_calls.h"

#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <vector>

namespace kw {

uid_t effectiveUser() {
    return host::geteuid();
}

bool userIsInGroup(uid_t user, gid_t group) {
    std::vector<char> buffer(16384);
    passwd account{};
    passwd* found = nullptr;
    if (host::getpwuid_r(user, &account, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return false;
    if (account.pw_gid == group)
        return true;
    std::vector<char> groupBuffer(65536);
    struct group entry {};
    struct group* groupFound = nullptr;
    if (host::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &groupFound) != 0 ||
        groupFound == nullptr)
        return false;
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
        if (std::strcmp(*member, account.pw_name) == 0)
            return true;
    return false;
}

} // namespace kw
