// The subcommands' one option parser. Options and operands mix in any order; "--" ends the options;
// "--help" and "-h" ask for the help; any other argument that starts with "-" and is longer than that one
// character must be a known option; an option that takes a value takes the next argument whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct KnownOption {
    std::string_view name; // "--json", "-o"
    bool takes_value = false;
};

// A help request (empty `problem`) or a usage problem, where it stood among the arguments.
struct OptionEvent {
    std::string problem;
};

struct ParsedArguments {
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> given; // option and value ("" for a flag)
    std::vector<OptionEvent> events;                        // in the order of the arguments

    bool has(std::string_view option) const;
    // The option's value; empty when it is not given.
    std::string value(std::string_view option) const;
    bool help_asked() const;
    // The first help request or problem, whichever comes first; null when there is neither.
    const OptionEvent* first_event() const;
    // The last problem; null when there is none.
    const OptionEvent* last_problem() const;
};

// Problems name the argument with the bytes that are no UTF-8 escaped ("unknown option --kml").
ParsedArguments parse_arguments(const std::vector<std::string>& args, const std::vector<KnownOption>& options);
