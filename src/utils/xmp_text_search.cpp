#include "utils/xmp_text_search.h"

#include <algorithm>
#include <cstring>

namespace {

// The searches read and go through this much at a time: their memory whatever the file's size, and
// small enough that the bytes read are still in the cache when they are searched.
constexpr qsizetype SEARCH_STRETCH = 128 * 1024;

// Forward-only finder of one character: positions asked for never decrease, so every character is looked
// at once however many candidate matches are tried.
class NextChar {
public:
    NextChar(const QString& text, QChar c) : _text(text), _c(c) {}
    qsizetype from(qsizetype pos) {
        if (_found != NOT_SEARCHED && (_found == -1 || _found >= pos) && _searched_from <= pos)
            return _found;
        _searched_from = pos;
        _found = _text.indexOf(_c, pos);
        return _found;
    }

private:
    static constexpr qsizetype NOT_SEARCHED = -2;
    const QString& _text;
    QChar _c;
    qsizetype _found = NOT_SEARCHED;
    qsizetype _searched_from = 0;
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

QList<qsizetype> first_markers(const ByteSource& source, const std::vector<platform::DataRange>& data,
                               qsizetype from, const QList<QByteArrayView>& markers) {
    QList<qsizetype> found(markers.size(), -1);
    qsizetype longest = 0;
    for (const QByteArrayView& marker : markers)
        longest = std::max(longest, marker.size());
    const auto size = qsizetype(source.size());
    qsizetype missing = markers.size();
    std::string window;
    // Every marker starts with "<": memchr skips the bytes between candidates at memory speed. Each window
    // reads on by one marker less a byte, so that a marker across its end is still seen whole.
    for (const platform::DataRange& range : data) {
        if (qsizetype(range.end) <= from)
            continue;
        const qsizetype range_end = std::min(qsizetype(range.end), size);
        for (qsizetype stretch = std::max(qsizetype(range.begin), from); stretch < range_end && missing > 0;
             stretch += SEARCH_STRETCH) {
            const qsizetype searched = std::min(range_end, stretch + SEARCH_STRETCH) - stretch;
            if (!source.read(std::uint64_t(stretch), std::size_t(searched + longest - 1), window))
                return found;
            const char* const begin = window.data();
            const char* const end = begin + window.size();
            const char* p = begin;
            const char* const stop = begin + std::min(searched, qsizetype(window.size()));
            while (p < stop) {
                const void* hit = std::memchr(p, '<', static_cast<std::size_t>(stop - p));
                if (!hit)
                    break;
                const char* at = static_cast<const char*>(hit);
                const QByteArrayView rest(at, end - at);
                for (qsizetype i = 0; i < markers.size(); ++i) {
                    if (found[i] < 0 && rest.startsWith(markers[i])) {
                        found[i] = stretch + (at - begin);
                        --missing;
                    }
                }
                if (found[0] >= 0)
                    return found;
                p = at + 1;
            }
            if (qsizetype(window.size()) < searched) // the file ends sooner than it did
                return found;
        }
    }
    return found;
}

void for_each_simple_element(const QString& text, const QString& prefix,
                             const std::function<void(const QString& name, const QString& value)>& found) {
    const QString open = QLatin1Char('<') + prefix + QLatin1Char(':');
    const QString close = QStringLiteral("</") + prefix + QLatin1Char(':');
    NextChar next_gt(text, QLatin1Char('>'));
    NextChar next_lt(text, QLatin1Char('<'));
    qsizetype pos = 0;
    while (true) {
        const qsizetype start = text.indexOf(open, pos);
        if (start < 0)
            return;
        const qsizetype name_begin = start + open.size();
        const qsizetype gt = next_gt.from(name_begin);
        if (gt < 0)
            return;
        const qsizetype lt = next_lt.from(gt + 1);
        if (lt < 0)
            return;
        if (gt == name_begin || lt == gt + 1 || QStringView(text).mid(lt, close.size()) != close) {
            pos = start + 1;
            continue;
        }
        const QString name = text.mid(name_begin, gt - name_begin).trimmed();
        const QString value = text.mid(gt + 1, lt - gt - 1).trimmed();
        if (!name.isEmpty() && !value.isEmpty())
            found(name, value);
        pos = lt + close.size();
    }
}
