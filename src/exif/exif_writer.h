// Writes EXIF by "patch and append": the original TIFF block is kept byte for byte (so every offset in it,
// maker notes included, stays valid); changed values are patched in place or appended, and only a
// directory that gains entries is copied to the end. Then the block goes into the JPEG's APP1 and the
// photo is replaced atomically.
#pragma once

#include "exif/exif_reader.h"
#include "exif/exif_types.h"
#include "platform/file_ops.h"
#include "platform/file_rewrite.h"

#include <string>
#include <vector>

namespace exif {

// The largest TIFF block that fits one APP1 segment (65535 minus the length field and "Exif\0\0").
constexpr std::size_t MAX_TIFF_SIZE = 65527;

struct TagEdit {
    IfdKind ifd = IfdKind::Zeroth;
    uint16_t tag = 0;
    Value value;
};

struct TagRef {
    IfdKind ifd = IfdKind::Zeroth;
    uint16_t tag = 0;
};

struct BuildResult {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> tiff;            // the new TIFF block
    std::vector<TagRef> ignored_pointers; // edits of writer-owned pointer tags, left as they were
};

// Applies `edits` (in order; a later edit of the same tag wins) to the original block, or to a fresh
// one when `original` is null or has no EXIF. A non-empty `thumbnail` replaces IFD1's JPEG thumbnail
// (IFD1 is created when missing). A directory the writer creates gets the tags the EXIF standard
// requires of it with their defaults (IFD0: resolution 72/1 dpi, YCbCrPositioning; Exif IFD: versions
// 0232 and 0100, ComponentsConfiguration, ColorSpace sRGB and, given `image_size`, the pixel
// dimensions; GPS IFD: GPSVersionID 2.3.0.0; IFD1: JPEG compression and resolution).
// Values are encoded to the entry's type in the file, or the table's type for a new tag:
// - integer types take integers (or integral reals) within the type's range, or sequences of them;
//   BYTE also takes bytes;
// - RATIONAL/SRATIONAL take a rational, a sequence of rationals, a sequence of 2k integers as k
//   rationals, an integer n as n/1, or a real whose shortest decimal text is exactly num/den within
//   32 bits (2.5 → 5/2; 1/3 as a real is refused); zero denominators are kept, EXIF uses 0/0 for
//   "unknown";
// - ASCII takes text or bytes (a NUL is added when missing); UNDEFINED takes bytes or text;
// - FLOAT/DOUBLE take reals and integers.
// For ASCII and UNDEFINED, trailing NULs are padding: a value equal to the old one up to them keeps the
// old bytes, and an UNDEFINED value longer than its entry only by NULs keeps the entry's count.
// A slot shared with another tag, the header, a directory or the thumbnail is never written over.
// Anything else fails with "<TagName>: <reason>"; nothing is built then. A block that the reader found
// damaged (ExifData::damage) is refused whole.
BuildResult build_tiff(const ExifData* original, const std::vector<TagEdit>& edits,
                       const std::vector<uint8_t>* thumbnail = nullptr,
                       const PixelSize* image_size = nullptr);

// Bytes owned by someone else.
using ByteSpan = platform::ByteView;

// The same photo without copying it: the input's head, the new APP1 and the input's rest, in order.
// `parts` point into the input and into `app1`; moving the result keeps them valid, copying would not.
struct InsertSpansResult {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> app1;
    std::vector<ByteSpan> parts;

    InsertSpansResult() = default;
    InsertSpansResult(const InsertSpansResult&) = delete;
    InsertSpansResult& operator=(const InsertSpansResult&) = delete;
    InsertSpansResult(InsertSpansResult&&) = default;
    InsertSpansResult& operator=(InsertSpansResult&&) = default;

    // The parts as one new photo.
    std::vector<uint8_t> joined() const;
};

// The photo of `size` bytes at `jpeg`, which must outlive the result's parts, with its first Exif APP1
// holding `tiff` (a new APP1 after SOI/APP0 when it had none); every other segment and the entropy-coded
// data are byte-identical.
InsertSpansResult insert_exif(const uint8_t* jpeg, std::size_t size, const std::vector<uint8_t>& tiff);

struct WriteResult {
    bool ok = false;
    std::string error;
    bool changed_meanwhile = false; // refused: the photo changed on disk since it was read
};

// Replaces the file at `path` (a symlink: its target) by `parts`, in order, through a temporary file in the
// same folder, flushed, with the photo's mode and owner, then an atomic replace and a flush of the folder.
// A photo the user may not write is refused, and so is one whose stamp is no longer `read_as` (another
// program changed it since it was read). On failure the photo is unchanged.
WriteResult write_jpeg_file(const std::string& path, const std::vector<ByteSpan>& parts,
                            const platform::FileStamp* read_as = nullptr);

// Reads the photo open in `photo` up to the end of its start-of-scan header, or to its end when it has
// none, so that photo.head() holds every marker segment and the image data is left to stream. A file
// that is no JPEG stops the read at once; insert_exif on the head then says why.
platform::RewriteResult read_jpeg_head(platform::FileRewrite& photo);

} // namespace exif
