// The IFD writer: one of the fixture photos plus a stream of fuzzed edits (directory, tag, a value of
// any kind), an optional thumbnail and pixel size. A block that builds must fit one APP1 segment, read
// back with every edited tag present and every untouched entry byte-identical, and go into the photo.
#include "exif/exif_reader.h"
#include "exif/exif_writer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

namespace {

// A fixture photo's bytes beside the EXIF read from them, so the checks can compare a new block
// with what the photo held.
struct Seed {
    std::vector<uint8_t> jpeg;
    exif::ExifData exif;
};

// Aborts when a fixture does not read, so a broken set-up shows at once and not as a finding about
// some input. The photo without EXIF has to read as ok too.
std::vector<Seed> load_seeds() {
    std::vector<Seed> seeds;
    for (const char* name : {"photo_3x2.jpg", "gps_mm.jpg", "gps_ii.jpg", "maker_note_thumb.jpg",
                             "no_exif.jpg", "unknown_tags.jpg", "thumbnail.jpg"}) {
        std::ifstream in(std::string(VELLMARK_SEED_PHOTOS) + "/" + name, std::ios::binary);
        Seed seed;
        seed.jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const exif::ReadResult r = exif::read_exif_from_jpeg(seed.jpeg.data(), seed.jpeg.size());
        if (!r.ok)
            std::abort();
        seed.exif = r.exif;
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

// Kinds 0 to 5 each make one type of value and anything else makes null. Once the input is used up
// the provider hands out minimal values, so this still returns.
exif::Value scalar(FuzzedDataProvider& in, int kind) {
    using exif::Value;
    switch (kind) {
    case 0:
        return Value::from_integer(in.ConsumeIntegral<int64_t>());
    case 1:
        // A narrow range that crosses 0 and 65535, the limits of a 16-bit field, which full 64-bit
        // integers would seldom come near.
        return Value::from_integer(in.ConsumeIntegralInRange<int64_t>(-2, 70000));
    case 2:
        return Value::from_real(in.ConsumeFloatingPoint<double>());
    case 3:
        return Value::from_rational(in.ConsumeIntegral<int64_t>(), in.ConsumeIntegral<int64_t>());
    case 4:
        return Value::from_text(in.ConsumeRandomLengthString(300));
    case 5: {
        const std::string b = in.ConsumeRandomLengthString(300);
        return Value::from_bytes(std::vector<uint8_t>(b.begin(), b.end()));
    }
    default:
        return Value::null();
    }
}

exif::Value value(FuzzedDataProvider& in) {
    // 0 to 6 give a single value, null included; 7 gives a sequence.
    const int kind = in.ConsumeIntegralInRange(0, 7);
    if (kind < 7)
        return scalar(in, kind);
    std::vector<exif::Value> items(in.ConsumeIntegralInRange<std::size_t>(0, 40));
    // All items share one kind, and 7 is left out, so sequences do not nest. A sequence may be
    // empty or consist of nulls.
    const int item_kind = in.ConsumeIntegralInRange(0, 6);
    for (exif::Value& item : items)
        item = scalar(in, item_kind);
    return exif::Value::from_sequence(std::move(items));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace exif;
    // Loaded on the first input and shared by later ones. It is const, so edits from one run
    // cannot carry over into the next.
    static const std::vector<Seed> seeds = load_seeds();
    FuzzedDataProvider in(data, size);
    const Seed& seed = seeds[in.ConsumeIntegralInRange<std::size_t>(0, seeds.size() - 1)];
    const bool with_thumbnail = in.ConsumeBool();
    const bool with_size = in.ConsumeBool();

    std::vector<TagEdit> edits;
    // The cap keeps a long input from spending its time on one huge edit list. The same tag may be
    // edited more than once.
    while (in.remaining_bytes() > 0 && edits.size() < 64) {
        TagEdit edit;
        edit.ifd = static_cast<IfdKind>(in.ConsumeIntegralInRange<int>(0, IFD_COUNT - 1));
        const Ifd& dir = seed.exif.ifd(edit.ifd);
        // Half the edits hit a tag the photo has, so slots get reused, grown and shared.
        if (in.ConsumeBool() && !dir.entries.empty())
            edit.tag = dir.entries[in.ConsumeIntegralInRange<std::size_t>(0, dir.entries.size() - 1)].tag;
        else
            edit.tag = in.ConsumeIntegral<uint16_t>();
        edit.value = value(in);
        edits.push_back(std::move(edit));
    }
    // The start marker, one segment holding nothing but its own length, and the end marker: framed
    // like a JPEG but with no picture in it.
    const std::vector<uint8_t> thumbnail = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x02, 0xFF, 0xD9};
    PixelSize pixels;
    pixels.ok = true;
    pixels.width = 3;
    pixels.height = 2;

    // A photo without EXIF passes null, so the block is then built from the edits alone.
    const BuildResult b = build_tiff(seed.exif.present ? &seed.exif : nullptr, edits,
                                     with_thumbnail ? &thumbnail : nullptr, with_size ? &pixels : nullptr);
    // The writer may refuse edits; the checks below apply to blocks it did build.
    if (!b.ok)
        return 0;
    if (b.tiff.size() > MAX_TIFF_SIZE)
        std::abort();
    const ReadResult back = read_tiff(b.tiff.data(), b.tiff.size());
    if (!back.ok)
        std::abort();

    // Keyed by directory as well as tag, because the same number can occur in several directories.
    std::set<std::pair<int, uint16_t>> edited;
    for (const TagEdit& e : edits) {
        // Pointer tags are left out of both checks: an edit to one need not show up, and an old
        // one may differ.
        if (is_pointer_tag(e.ifd, e.tag))
            continue;
        edited.insert({static_cast<int>(e.ifd), e.tag});
        // Asks only that the tag is there, for null values too, and not which value was stored.
        if (!back.exif.ifd(e.ifd).find(e.tag))
            std::abort();
    }
    for (std::size_t k = 0; k < IFD_COUNT; ++k) {
        const IfdKind kind = static_cast<IfdKind>(k);
        for (const Entry& old : seed.exif.ifds[k].entries) {
            if (is_pointer_tag(kind, old.tag) || edited.count({static_cast<int>(k), old.tag}))
                continue;
            const Entry* now = back.exif.ifd(kind).find(old.tag);
            // Type and count are compared along with the bytes, since equal bytes under another
            // type would mean another value.
            if (!now || now->type != old.type || now->count != old.count || now->raw != old.raw)
                std::abort();
        }
    }
    // A block within the size limit has to go into its photo, and the joined file has to read
    // again as a whole JPEG.
    const InsertSpansResult inserted = insert_exif(seed.jpeg.data(), seed.jpeg.size(), b.tiff);
    if (!inserted.ok)
        std::abort();
    const std::vector<uint8_t> jpeg = inserted.joined();
    if (!read_exif_from_jpeg(jpeg.data(), jpeg.size()).ok)
        std::abort();
    return 0;
}
