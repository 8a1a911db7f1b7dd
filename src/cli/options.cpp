/*
 * Sorts a subcommand's arguments in one pass from left to right into operands, given options and
 * events. A usage problem does not stop the parse: it is recorded as an event and the loop goes
 * on, so the caller decides afterwards which event counts. The query methods search these lists
 * and tell a help request from a problem by its empty `problem` text, so a problem must carry a
 * text.
 */
#include "cli/options.h"

#include "platform/path_text.h"

#include <algorithm>

bool ParsedArguments::has(std::string_view option) const {
    return std::any_of(given.begin(), given.end(), [&](const auto& g) { return g.first == option; });
}

std::string ParsedArguments::value(std::string_view option) const {
    for (const auto& [name, value] : given) {
        if (name == option)
            return value;
    }
    return std::string();
}

bool ParsedArguments::help_asked() const {
    return std::any_of(events.begin(), events.end(), [](const OptionEvent& e) { return e.problem.empty(); });
}

const OptionEvent* ParsedArguments::first_event() const {
    return events.empty() ? nullptr : &events.front();
}

const OptionEvent* ParsedArguments::last_problem() const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (!it->problem.empty())
            return &*it;
    }
    return nullptr;
}

ParsedArguments parse_arguments(const std::vector<std::string>& args,
                                const std::vector<KnownOption>& options) {
    ParsedArguments parsed;
    bool only_operands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" or an empty argument is shorter than two characters and so becomes an
        // operand.
        if (only_operands || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_operands = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            parsed.events.push_back({});
            continue;
        }
        const auto known =
            std::find_if(options.begin(), options.end(), [&](const KnownOption& o) { return o.name == arg; });
        if (known == options.end()) {
            parsed.events.push_back({"unknown option " + platform::shown_path(arg)});
            continue;
        }
        if (!known->takes_value) {
            parsed.given.emplace_back(arg, std::string());
            continue;
        }
        if (parsed.has(arg)) {
            parsed.events.push_back({arg + " given twice"});
            continue;
        }
        // An empty value is refused like a missing one, since value() could not tell it from an
        // option that was not given.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            parsed.events.push_back({arg + " needs a file name"});
            continue;
        }
        // The increment consumes the value, so after a value-taking "-o" even "--json" is its
        // value and is not looked up as an option.
        parsed.given.emplace_back(arg, args[++i]);
    }
    return parsed;
}
