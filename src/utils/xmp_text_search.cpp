#include "utils/xmp_text_search.h"

#include <algorithm>
#include <cstring>

namespace {

// The searches go through this much at a time, telling the caller of each stretch they are done with.
constexpr qsizetype SEARCH_STRETCH = 1024 * 1024;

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

QList<qsizetype> first_markers(QByteArrayView hay, const QList<ByteRange>& data, qsizetype from,
                               const QList<QByteArrayView>& markers, const PassedBytes& passed) {
    QList<qsizetype> found(markers.size(), -1);
    const char* const begin = hay.data();
    const char* const end = begin + hay.size();
    qsizetype missing = markers.size();
    // Every marker starts with "<": memchr skips the bytes between candidates at memory speed.
    for (const ByteRange& range : data) {
        if (range.end <= from)
            continue;
        const qsizetype range_end = std::min(range.end, hay.size());
        for (qsizetype stretch = std::max(range.begin, from); stretch < range_end && missing > 0;
             stretch += SEARCH_STRETCH) {
            const char* p = begin + stretch;
            const char* const stop = begin + std::min(range_end, stretch + SEARCH_STRETCH);
            while (p < stop) {
                const void* hit = std::memchr(p, '<', static_cast<std::size_t>(stop - p));
                if (!hit)
                    break;
                const char* at = static_cast<const char*>(hit);
                const QByteArrayView rest(at, end - at);
                for (qsizetype i = 0; i < markers.size(); ++i) {
                    if (found[i] < 0 && rest.startsWith(markers[i])) {
                        found[i] = at - begin;
                        --missing;
                    }
                }
                if (found[0] >= 0)
                    return found;
                p = at + 1;
            }
            if (passed)
                passed(ByteRange{stretch, stop - begin});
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
