#include "platform/wildcard.h"
#include "platform/windows_shell_record.h"

#include <algorithm>
#include <cctype>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

namespace {

#ifdef _WIN32
constexpr char SEPARATOR = '\\';
bool is_separator(char c) {
    return c == '\\' || c == '/';
}
#else
constexpr char SEPARATOR = '/';
bool is_separator(char c) {
    return c == '/';
}
#endif

// Names compare as the file system does: upper-cased by the system's own table on Windows; elsewhere
// only ASCII letters, as the companion never expands there itself.
std::u16string folded(const std::string& text) {
    std::u16string units = windows_record::utf8_to_utf16(text);
#ifdef _WIN32
    if (!units.empty())
        CharUpperBuffW(reinterpret_cast<wchar_t*>(&units[0]), static_cast<DWORD>(units.size()));
#else
    for (char16_t& unit : units) {
        if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - u'a' + u'A');
    }
#endif
    return units;
}

// The classic two-pointer match: on a mismatch after a `*`, that star takes one more unit.
bool units_match(const std::u16string& pattern, const std::u16string& name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::u16string::npos;
    std::size_t star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            star_name = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != std::u16string::npos) {
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

std::vector<std::string> components_of(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (is_separator(c)) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// The folder that `prefix` (a path ending in a separator, a drive such as "C:", or nothing) names.
std::string folder_of(const std::string& prefix) {
    return prefix.empty() ? std::string(".") : prefix;
}

} // namespace

bool has_wildcards(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

bool wildcard_match(const std::string& pattern, const std::string& name) {
    return units_match(folded(pattern), folded(name));
}

std::vector<WildcardMatch> expand_wildcards(const std::string& pattern) {
    std::vector<std::string> parts = components_of(pattern);
    // The literal start: every component before the first with a wildcard, as given but for the separator.
    std::size_t first = 0;
    while (first < parts.size() && !has_wildcards(parts[first]))
        ++first;
    std::string prefix;
    for (std::size_t i = 0; i < first; ++i)
        prefix += parts[i] + SEPARATOR;
#ifdef _WIN32
    // "C:*.jpg": the drive's current folder, the drive kept as it is.
    if (first == 0 && parts[0].size() > 2 && parts[0][1] == ':' &&
        std::isalpha(static_cast<unsigned char>(parts[0][0]))) {
        prefix = parts[0].substr(0, 2);
        parts[0].erase(0, 2);
    }
#endif
    std::vector<WildcardMatch> found{{prefix, FolderEntry::Kind::Folder}};
    for (std::size_t i = first; i < parts.size() && !found.empty(); ++i) {
        const bool last = i + 1 == parts.size();
        std::vector<WildcardMatch> next;
        for (const WildcardMatch& base : found) {
            const std::string joined =
                base.path.empty() || is_separator(base.path.back()) || base.path.back() == ':'
                    ? base.path
                    : base.path + SEPARATOR;
            if (!has_wildcards(parts[i])) {
                const PathKind kind = path_kind(joined + parts[i]);
                if (kind == PathKind::Missing || (!last && kind != PathKind::Folder))
                    continue;
                next.push_back({joined + parts[i], kind == PathKind::Folder ? FolderEntry::Kind::Folder
                                                                            : FolderEntry::Kind::Other});
                continue;
            }
            std::vector<FolderEntry> entries = list_folder(folder_of(joined));
            std::sort(entries.begin(), entries.end(),
                      [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
            for (const FolderEntry& entry : entries) {
                if (!last && entry.kind == FolderEntry::Kind::Other)
                    continue;
                if (wildcard_match(parts[i], entry.name))
                    next.push_back({joined + entry.name, entry.kind});
            }
        }
        found = std::move(next);
    }
    return found;
}

} // namespace platform
