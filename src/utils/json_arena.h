// The blocks of one document read from text, freed together when its top value goes.
#pragma once

#include "utils/json_value.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

class JsonArena {
public:
    JsonArena() = default;
    JsonArena(const JsonArena&) = delete;
    JsonArena& operator=(const JsonArena&) = delete;
    ~JsonArena() {
        for (void* block : _blocks)
            std::free(block);
    }

    // `bytes` at an 8-byte boundary. Small requests share chunks; a large one gets a block of its own, so
    // that a chunk never wastes more than a small request's size.
    void* allocate(std::size_t bytes) {
        bytes = (bytes + 7) / 8 * 8;
        if (bytes > CHUNK / 16) {
            void* block = std::malloc(bytes);
            if (!block)
                throw std::bad_alloc();
            adopt(block);
            return block;
        }
        if (bytes > _left) {
            _next = static_cast<char*>(std::malloc(CHUNK));
            if (!_next)
                throw std::bad_alloc();
            adopt(_next);
            _left = CHUNK;
        }
        void* at = _next;
        _next += bytes;
        _left -= bytes;
        return at;
    }

    // A block from malloc that the arena frees with the others.
    void adopt(void* block) {
        try {
            _blocks.push_back(block);
        } catch (...) {
            std::free(block);
            throw;
        }
    }

private:
    static constexpr std::size_t CHUNK = 64 * 1024;
    std::vector<void*> _blocks;
    char* _next = nullptr;
    std::size_t _left = 0;
};

namespace json_detail {

// Nodes are plain bytes: blocks move them with memcpy and realloc, and a JsonValue is nothing but one.
Node& node_of(JsonValue& v);
const Node& node_of(const JsonValue& v);
// Frees what the node owns; of a read document's nodes, only what became their own after the read.
void release(Node& n);
// A copy that owns all its blocks.
Node copy_of(const Node& n);

} // namespace json_detail
