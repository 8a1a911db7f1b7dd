// A compiled regular expression over UTF-8 text (PCRE2: the engine Qt wraps, so the same syntax and matches).
// Compiled once, then matched from any thread. Invalid UTF-8 in a subject never matches a character class
// but does not stop the search.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct PatternOptions {
    bool ignore_case = false;
    bool unicode_classes = false; // \w, \d, \s and \b over every script, not only ASCII
};

struct PatternMatch {
    std::size_t begin = 0; // byte offsets of the whole match in the subject
    std::size_t end = 0;
    // The groups, 0 being the whole match; a group that took no part is empty.
    std::vector<std::string_view> groups;
};

class TextPattern {
public:
    // Whether patterns compiled from now on are compiled to machine code too (where the library can): it
    // costs about what interpreting a pattern over a few short texts does. On by default.
    static void set_machine_code(bool on);

    // A pattern that does not compile matches nothing; `valid()` tells.
    explicit TextPattern(std::string_view pattern, PatternOptions options = {});
    ~TextPattern();
    TextPattern(TextPattern&&) noexcept;
    TextPattern& operator=(TextPattern&&) noexcept;

    bool valid() const;

    // The first match at or after byte `from`, if any.
    bool match(std::string_view subject, PatternMatch& out, std::size_t from = 0) const;
    bool found_in(std::string_view subject) const;
    // Every match left to right without overlap; after an empty match the search goes on one character later.
    void for_each_match(std::string_view subject,
                        const std::function<void(const PatternMatch&)>& found) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> _compiled;
};
