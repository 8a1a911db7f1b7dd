// The JSON reader on any bytes: an accepted document reads back the same after writing it out, a copy of it
// equals it, and changes made in place deep inside the read document leave the copy as it was.
#include "utils/json_emitter.h"
#include "utils/json_reader.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JsonReadResult read = read_json_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read.ok)
        return 0;
    const std::string text = emit_json(read.value);
    const JsonValue copy = read.value;
    if (copy != read.value)
        std::abort();
    const JsonReadResult again = read_json_text(text);
    if (!again.ok || again.value != copy)
        std::abort();

    JsonValue* inner = &read.value;
    for (int depth = 0; depth < 3 && inner->is_object() && !inner->members().empty(); ++depth)
        inner = inner->members().find(inner->members().name_at(0));
    *inner = JsonValue::string("a value longer than fits a node");
    if (read.value.is_object())
        read.value.members().set("added", JsonValue::array({JsonValue::integer(1)}));
    if (emit_json(copy) != text)
        std::abort();
    return 0;
}
