// Hand-off to the desktop shell: the trash, the file manager and the web browser, one function per call.
// Standard types only, so that each OS implementation needs nothing but its own API. Paths are UTF-8 text.
#pragma once

#include <string>

namespace platform {

// Moves the file to the desktop's trash, from where the user can restore it. True only when the file is
// there; if the trash can't take it the file stays where it was.
bool send_to_trash(const std::string& path);

// Asks the file manager to show the file's folder with the file selected. Does not wait. False when no
// file manager could be asked (here: neither the FileManager1 service nor xdg-open; on Windows:
// Explorer could not be started).
bool reveal_in_file_manager(const std::string& path);

// Hands the address to the default web browser. Does not wait and reports nothing.
void open_url(const std::string& url);

} // namespace platform
