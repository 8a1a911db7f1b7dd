// One subcommand of vellmark-meta: its name, its help text and the function that runs it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Exit statuses shared by every subcommand.
constexpr int EXIT_ALL_READ = 0;
constexpr int EXIT_SOME_FAILED = 1;
constexpr int EXIT_USAGE = 2;

struct Subcommand {
    const char* name;
    const char* summary; // one line for the overview
    const char* help;    // usage and options, several lines
    // `args` are the arguments after the subcommand's name, as the system gave them (paths are bytes);
    // output goes to `out`, messages to `err`.
    int (*run)(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
};

// Writes UTF-8 text unchanged, whatever the locale.
void write_text(std::FILE* stream, std::string_view text);

// An argument's or a path's bytes as text for a message, bytes that are no UTF-8 escaped as \xHH.
std::string shown(const std::string& path);
