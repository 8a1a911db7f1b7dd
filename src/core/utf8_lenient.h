// UTF-8 decoding that drops invalid byte sequences instead of replacing them.
#pragma once

#include <QString>

#include <cstddef>

// Each maximal invalid subsequence is dropped and decoding resumes at the byte after it.
QString decode_utf8_dropping_invalid(const char* data, std::size_t size);
