// Tag tables per directory (EXIF 2.32, TIFF 6.0): id → name and the type a new entry is written with.
#pragma once

#include "exif/exif_types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace exif {

struct TagInfo {
    uint16_t tag;
    const char* name;
    uint16_t type; // default type for a new entry
};

struct TagTable {
    const TagInfo* begin_;
    std::size_t size_;
    const TagInfo* begin() const { return begin_; }
    const TagInfo* end() const { return begin_ + size_; }
    std::size_t size() const { return size_; }
};

// The table of one directory, in ascending tag order. IFD1 shares IFD0's table.
TagTable tag_table(IfdKind ifd);

// nullptr when the directory's table lacks the id.
const TagInfo* find_tag(IfdKind ifd, uint16_t tag);
const char* tag_name(IfdKind ifd, uint16_t tag);

// The first id in table order whose name equals `name` exactly; false when none.
bool find_tag_id_by_name(IfdKind ifd, const std::string& name, uint16_t& tag);

} // namespace exif
