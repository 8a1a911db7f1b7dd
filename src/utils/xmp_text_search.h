// The searches that both XMP scans make, each linear in the bytes or characters it looks at whatever the
// pattern engine would do: markers in a photo's raw bytes, and simple elements of one prefix in packet text.
#pragma once

#include "platform/file_ops.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The bytes a search goes through, a window at a time: an open file read by positional reads, so that
// memory follows the window and not the file, or bytes already in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // The stretches that may hold non-zero bytes (a sparse file's holes left out).
    virtual std::vector<platform::DataRange> data_ranges() const = 0;
    // Up to `length` bytes from `offset` into `out`, fewer where the bytes end; false when a read fails.
    virtual bool read(std::uint64_t offset, std::size_t length, std::string& out) const = 0;
};

class FileBytes : public ByteSource {
public:
    explicit FileBytes(const platform::InputFile& file) : _file(file) {}
    std::uint64_t size() const override { return _file.size(); }
    std::vector<platform::DataRange> data_ranges() const override { return _file.data_ranges(); }
    bool read(std::uint64_t offset, std::size_t length, std::string& out) const override;

private:
    const platform::InputFile& _file;
};

class MemoryBytes : public ByteSource {
public:
    // `data` empty: all of the bytes are searched.
    MemoryBytes(const char* bytes, std::size_t size, std::vector<platform::DataRange> data = {});
    std::uint64_t size() const override { return _size; }
    std::vector<platform::DataRange> data_ranges() const override { return _data; }
    bool read(std::uint64_t offset, std::size_t length, std::string& out) const override;

private:
    const char* _bytes;
    std::size_t _size;
    std::vector<platform::DataRange> _data;
};

// The first place at or after `from` of each marker in `source`, -1 where there is none, looking only inside
// the `data` stretches (the rest is known to be zeros, and a marker holds no zero byte). Stops as soon as
// the first marker is found, since it takes precedence over the others, and where a read fails.
std::vector<std::int64_t> first_markers(const ByteSource& source,
                                        const std::vector<platform::DataRange>& data, std::int64_t from,
                                        const std::vector<std::string_view>& markers);

// Every "<prefix:NAME>VALUE</prefix:" in the UTF-8 `text`, left to right without overlap: the name runs to
// the first ">", the value to the first "<", and both hold at least one character; `found` gets them trimmed
// of white space of any script.
void for_each_simple_element(std::string_view text, std::string_view prefix,
                             const std::function<void(std::string_view name, std::string_view value)>& found);
