#include "utils/xmp_text_search.h"

#include "utils/utf8_text.h"

#include <algorithm>
#include <cstring>

namespace {

// The searches read and go through at most this much at a time: their memory whatever the file's size,
// and small enough that the bytes read are still in the cache when they are searched.
constexpr std::int64_t SEARCH_STRETCH = 128 * 1024;
// The first read of a range is this short and each next one twice as long: a photo's packet usually sits
// in its first few kilobytes, and the companion reads hundreds of photos per call.
constexpr std::int64_t FIRST_STRETCH = 8 * 1024;

// Forward-only finder of one character: positions asked for never decrease, so every character is looked
// at once however many candidate matches are tried.
class NextChar {
public:
    NextChar(std::string_view text, char c) : _text(text), _c(c) {}
    std::size_t from(std::size_t pos) {
        if (_searched && (_found == std::string_view::npos || _found >= pos) && _searched_from <= pos)
            return _found;
        _searched = true;
        _searched_from = pos;
        _found = _text.find(_c, pos);
        return _found;
    }

private:
    std::string_view _text;
    char _c;
    bool _searched = false;
    std::size_t _found = std::string_view::npos;
    std::size_t _searched_from = 0;
};

} // namespace

bool FileBytes::read(std::uint64_t offset, std::size_t length, std::string& out) const {
    out.resize(length);
    const std::int64_t got = _file.read_at(offset, reinterpret_cast<std::uint8_t*>(out.data()), length);
    if (got < 0) {
        out.clear();
        return false;
    }
    out.resize(std::size_t(got));
    return true;
}

MemoryBytes::MemoryBytes(const char* bytes, std::size_t size, std::vector<platform::DataRange> data)
    : _bytes(bytes), _size(size), _data(data.empty() ? std::vector<platform::DataRange>{{0, size}} : data) {}

bool MemoryBytes::read(std::uint64_t offset, std::size_t length, std::string& out) const {
    const std::size_t from = std::size_t(std::min<std::uint64_t>(offset, _size));
    out.assign(_bytes + from, std::min(length, _size - from));
    return true;
}

std::vector<std::int64_t> first_markers(const ByteSource& source,
                                        const std::vector<platform::DataRange>& data, std::int64_t from,
                                        const std::vector<std::string_view>& markers) {
    std::vector<std::int64_t> found(markers.size(), -1);
    std::int64_t longest = 0;
    for (const std::string_view marker : markers)
        longest = std::max(longest, std::int64_t(marker.size()));
    const auto size = std::int64_t(source.size());
    std::size_t missing = markers.size();
    std::string window;
    // Every marker starts with "<": memchr skips the bytes between candidates at memory speed. Each window
    // reads on by one marker less a byte, so that a marker across its end is still seen whole.
    for (const platform::DataRange& range : data) {
        if (std::int64_t(range.end) <= from)
            continue;
        const std::int64_t range_end = std::min(std::int64_t(range.end), size);
        std::int64_t length = FIRST_STRETCH;
        for (std::int64_t stretch = std::max(std::int64_t(range.begin), from); stretch < range_end && missing > 0;
             stretch += length, length = std::min(length * 2, SEARCH_STRETCH)) {
            const std::int64_t searched = std::min(range_end, stretch + length) - stretch;
            if (!source.read(std::uint64_t(stretch), std::size_t(searched + longest - 1), window))
                return found;
            const char* const begin = window.data();
            const char* const end = begin + window.size();
            const char* p = begin;
            const char* const stop = begin + std::min(searched, std::int64_t(window.size()));
            while (p < stop) {
                const void* hit = std::memchr(p, '<', static_cast<std::size_t>(stop - p));
                if (!hit)
                    break;
                const char* at = static_cast<const char*>(hit);
                const std::string_view rest(at, std::size_t(end - at));
                for (std::size_t i = 0; i < markers.size(); ++i) {
                    if (found[i] < 0 && rest.substr(0, markers[i].size()) == markers[i]) {
                        found[i] = stretch + (at - begin);
                        --missing;
                    }
                }
                if (found[0] >= 0)
                    return found;
                p = at + 1;
            }
            if (std::int64_t(window.size()) < searched) // the file ends sooner than it did
                return found;
        }
    }
    return found;
}

void for_each_simple_element(
    std::string_view text, std::string_view prefix,
    const std::function<void(std::string_view name, std::string_view value)>& found) {
    const std::string open = "<" + std::string(prefix) + ":";
    const std::string close = "</" + std::string(prefix) + ":";
    NextChar next_gt(text, '>');
    NextChar next_lt(text, '<');
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = text.find(open, pos);
        if (start == std::string_view::npos)
            return;
        const std::size_t name_begin = start + open.size();
        const std::size_t gt = next_gt.from(name_begin);
        if (gt == std::string_view::npos)
            return;
        const std::size_t lt = next_lt.from(gt + 1);
        if (lt == std::string_view::npos)
            return;
        if (gt == name_begin || lt == gt + 1 || text.substr(lt, close.size()) != close) {
            pos = start + 1;
            continue;
        }
        const std::string_view name = trim_space(text.substr(name_begin, gt - name_begin));
        const std::string_view value = trim_space(text.substr(gt + 1, lt - gt - 1));
        if (!name.empty() && !value.empty())
            found(name, value);
        pos = lt + close.size();
    }
}
