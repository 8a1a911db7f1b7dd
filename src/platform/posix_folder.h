// A name reached through its folder held open, for the *at calls: a path then works however long its
// absolute form is, links are followed one step at a time, and temporary names stay short.
#pragma once

#include <string>
#include <sys/types.h>

namespace platform::posix {

// An open folder and one name in it. Moves, never copies; closes the folder when it goes.
class Place {
public:
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    Place(Place&& other) noexcept;
    Place& operator=(Place&& other) noexcept;
    ~Place();

    int folder() const { return _folder; }
    const std::string& name() const { return _name; }

    // The folder part of `path` opened and its last name kept: 0, or the errno of the failure.
    int open(const std::string& path);
    // Follows links at the name, as open(2) would, until it names something that is no link: 0 or errno.
    int resolve_links();

private:
    int open_relative(int base, const std::string& path);

    int _folder = -1;
    std::string _name;
};

// A new, empty file in `folder` under a short hidden name of its own, whatever the length of the names
// beside it: its descriptor, or -1 with errno set. `name` receives the name.
int create_temporary(int folder, std::string& name, mode_t mode);

} // namespace platform::posix
