/*
 * Writes a list of byte pieces to an open file handle, in chunks of at most 1 GiB.
 */
#include "platform/windows_writes.h"

#include <algorithm>

namespace platform::windows_writes {

bool write_parts(HANDLE file, const std::vector<ByteView>& parts) {
    for (const ByteView& part : parts) {
        std::size_t done = 0;
        while (done < part.size) {
            // WriteFile takes at most a DWORD at a time.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(part.size - done, DWORD(1) << 30));
            DWORD written = 0;
            // A success that wrote nothing also ends the loop, which would otherwise never
            // advance.
            if (!WriteFile(file, part.data + done, chunk, &written, nullptr) || written == 0)
                return false;
            // A short write resumes after the bytes taken.
            done += written;
        }
    }
    return true;
}

} // namespace platform::windows_writes
