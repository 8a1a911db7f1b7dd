/*
 * Hands a folder to uid and gid 65534, then switches the process's effective ids to them until the
 * destructor takes root's back. Without root it changes nothing and reports success. Callers need
 * to check ok(), because a failed step only shows there.
 */
#include "support/unprivileged.h"

#ifndef _WIN32

#include <filesystem>
#include <unistd.h>

namespace {

constexpr uid_t NOBODY_UID = 65534;
constexpr gid_t NOBODY_GID = 65534;

bool give_to_nobody(const std::filesystem::path& folder) {
    // lchown changes a symbolic link itself, so a link in the folder does not give away a file
    // outside it.
    if (::lchown(folder.c_str(), NOBODY_UID, NOBODY_GID) != 0)
        return false;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (::lchown(it->path().c_str(), NOBODY_UID, NOBODY_GID) != 0)
            return false;
    }
    return !error;
}

} // namespace

Unprivileged::Unprivileged(const QString& folder) {
    if (::geteuid() != 0) {
        _ok = true;
        return;
    }
    // Ownership and group come first: both need root's rights, which seteuid gives up.
    if (!give_to_nobody(std::filesystem::u8path(folder.toStdString())) || ::setegid(NOBODY_GID) != 0)
        return;
    if (::seteuid(NOBODY_UID) != 0) {
        (void)::setegid(0);
        return;
    }
    _dropped = true;
    _ok = true;
}

Unprivileged::~Unprivileged() {
    if (_dropped) {
        // The saved user id is still root's, so the rights come back.
        (void)::seteuid(0);
        (void)::setegid(0);
    }
}

#endif
