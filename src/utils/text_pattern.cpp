/*
 * Wraps the PCRE2 library for searches over bytes. The constructor compiles a pattern once into a
 * code object it owns, and each search makes its own match data, so concurrent searches write to
 * nothing they share. Single matches and the loop over all matches both go through one helper that
 * runs the engine and turns its offsets into a PatternMatch. The group views point into the
 * caller's subject and last only as long as its bytes.
 */
#include "utils/text_pattern.h"

// pcre2.h needs the width before it is included; 8 makes the plain pcre2_ names work on bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <atomic>

struct TextPattern::Compiled {
    pcre2_code* code = nullptr;
    ~Compiled() { pcre2_code_free(code); }
};

namespace {

// Shared by the whole process and read in the constructor, which may run on several threads at
// once, hence atomic.
std::atomic<bool> machine_code{true};

struct MatchData {
    explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_match_data* data;
};

// One match attempt at `from`; false on no match, a failed allocation or an engine limit.
bool attempt(const pcre2_code* code, MatchData& md, std::string_view subject, std::size_t from,
             std::uint32_t flags, PatternMatch& out) {
    if (!md.data)
        return false;
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                               flags, md.data, nullptr);
    if (rc < 0)
        return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(md.data);
    std::uint32_t groups = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    out.begin = ovector[0];
    out.end = ovector[1];
    out.groups.assign(groups + 1, std::string_view());
    // rc is one more than the highest group that took part, so later groups keep the empty view
    // set above. For (a)|(b) on "b" rc is 3 and group 1 is PCRE2_UNSET, which must not be used as
    // an offset.
    for (std::uint32_t i = 0; i <= groups && i < std::uint32_t(rc); ++i) {
        if (ovector[2 * i] != PCRE2_UNSET)
            out.groups[i] = subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]);
    }
    return true;
}

// Past the character at `pos`: one byte, or a whole UTF-8 sequence.
std::size_t next_character(std::string_view subject, std::size_t pos) {
    ++pos;
    while (pos < subject.size() && (static_cast<unsigned char>(subject[pos]) & 0xC0) == 0x80)
        ++pos;
    return pos;
}

} // namespace

TextPattern::TextPattern(std::string_view pattern, PatternOptions options) : _compiled(new Compiled) {
    // PCRE2_MATCH_INVALID_UTF lets a subject with broken sequences be searched instead of refused
    // with an error.
    std::uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (options.ignore_case)
        flags |= PCRE2_CASELESS;
    if (options.unicode_classes)
        flags |= PCRE2_UCP;
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    _compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                    &error, &error_offset, nullptr);
    // Without JIT support the interpreter runs the same pattern.
    if (_compiled->code && machine_code)
        pcre2_jit_compile(_compiled->code, PCRE2_JIT_COMPLETE);
}

void TextPattern::set_machine_code(bool on) {
    machine_code = on;
}

// These are defined here because unique_ptr needs the complete Compiled to delete it.
TextPattern::~TextPattern() = default;
TextPattern::TextPattern(TextPattern&&) noexcept = default;
TextPattern& TextPattern::operator=(TextPattern&&) noexcept = default;

bool TextPattern::valid() const {
    // The pointer itself is null in a pattern that has been moved from.
    return _compiled && _compiled->code;
}

bool TextPattern::match(std::string_view subject, PatternMatch& out, std::size_t from) const {
    if (!valid() || from > subject.size())
        return false;
    MatchData md(_compiled->code);
    return attempt(_compiled->code, md, subject, from, 0, out);
}

bool TextPattern::found_in(std::string_view subject) const {
    PatternMatch ignored;
    return match(subject, ignored);
}

void TextPattern::for_each_match(std::string_view subject,
                                 const std::function<void(const PatternMatch&)>& found) const {
    if (!valid())
        return;
    MatchData md(_compiled->code);
    PatternMatch m;
    std::size_t from = 0;
    std::uint32_t flags = 0;
    while (from <= subject.size()) {
        if (!attempt(_compiled->code, md, subject, from, flags, m)) {
            if (flags == 0 || from >= subject.size())
                return;
            // No non-empty match where the empty one was: try one character on.
            from = next_character(subject, from);
            flags = 0;
            continue;
        }
        found(m);
        from = m.end;
        // After an empty match the next attempt stays at the same byte but must match something
        // there, else the same empty match would come back forever. x* on "axb" gives an empty
        // match at 0, fails the second attempt, moves to 1 and finds "x".
        flags = m.begin == m.end ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    }
}
