#include "core/exif_manager.h"

#include "metadata/gps_position.h"

#include "exif/exif_reader.h"
#include "exif/tag_tables.h"
#include "platform/path_text.h"

#include <exception>
#include <stdexcept>

namespace {

std::string entry_name(exif::IfdKind own, exif::IfdKind other, uint16_t tag) {
    if (const char* name = exif::tag_name(own, tag))
        return name;
    if (const char* name = exif::tag_name(other, tag))
        return name;
    return "Tag_" + std::to_string(tag);
}

// IFD0 in file order with the GPS directory flattened at its pointer's place, then the Exif IFD.
void add_exif_fields(const exif::ExifData& data, ExifRecord& record) {
    using exif::IfdKind;
    const exif::Ifd& gps = data.ifd(IfdKind::Gps);
    for (const exif::Entry& e : data.ifd(IfdKind::Zeroth).entries) {
        const std::string name = entry_name(IfdKind::Zeroth, IfdKind::Exif, e.tag);
        if (name == "GPSInfo" && gps.present) {
            for (const exif::Entry& g : gps.entries) {
                const char* gps_name = exif::tag_name(IfdKind::Gps, g.tag);
                record.set(gps_name ? std::string(gps_name) : "GPSTag_" + std::to_string(g.tag), g.value);
            }
            continue;
        }
        record.set(name, e.value);
    }
    for (const exif::Entry& e : data.ifd(IfdKind::Exif).entries)
        record.set(entry_name(IfdKind::Exif, IfdKind::Zeroth, e.tag), e.value);
}

// An XMP field replaces the EXIF field of its name in place. A replaced EXIF coordinate is kept aside, since
// the position the camera recorded is the one the geo features go by.
void add_xmp_fields(const XmpFields& xmp, ExifRecord& record) {
    for (const bool latitude : {true, false}) {
        const std::string name = latitude ? "GPSLatitude" : "GPSLongitude";
        const ExifValue* exif_value = record.find(name);
        if (exif_value && xmp.contains(name))
            record.set(exif_coordinate_name(latitude), *exif_value);
    }
    for (const auto& field : xmp)
        record.set(field.name, ExifValue::from_text(field.value));
}

// The image's EXIF fields into the record; gives the pixel size. A file that is no image throws, and the
// caller turns the message into "_error". Damaged EXIF only costs what it damaged: the rest of it and
// the frame's pixel size are still read, and "_warning" says what was left out.
exif::PixelSize add_image_fields(const platform::InputFile& file, ExifRecord& record) {
    const exif::JpegHead head = exif::read_jpeg_segments(file);
    if (!head.ok)
        throw std::runtime_error(head.error);
    const exif::PixelSize size = exif::jpeg_pixel_size(head.bytes.data(), head.bytes.size());
    if (!size.ok)
        throw std::runtime_error("cannot identify image file: " + size.error);

    const exif::ReadResult exif_data = exif::read_exif_from_jpeg(head.bytes.data(), head.bytes.size());
    if (!exif_data.ok) {
        record.set("_warning", ExifValue::from_text("cannot read EXIF: " + exif_data.error));
        return size;
    }
    if (exif_data.exif.present)
        add_exif_fields(exif_data.exif, record);
    if (!exif_data.exif.damage.empty()) {
        std::string text = "damaged EXIF left out: ";
        for (std::size_t i = 0; i < exif_data.exif.damage.size(); ++i)
            text += (i > 0 ? "; " : "") + exif_data.exif.damage[i];
        record.set("_warning", ExifValue::from_text(text));
    }
    return size;
}

// The XMP fields found in the open file; whatever went wrong, what was found so far.
XmpFields xmp_of(const platform::InputFile& file) {
    try {
        return scan_xmp_file(file);
    } catch (const std::exception&) {
        return XmpFields();
    }
}

// What follows the last separator: a slash, or on Windows a backslash too.
std::string last_component(const std::string& path) {
#ifdef _WIN32
    const std::size_t cut = path.find_last_of("/\\");
#else
    const std::size_t cut = path.rfind('/');
#endif
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

const ExifRecord& ExifManager::read_exif(const std::string& filepath) {
    const auto cached = _cache.find(filepath);
    if (cached != _cache.end())
        return *cached->second;

    auto record = std::make_shared<ExifRecord>();
    try {
        // One open serves the EXIF reader and the XMP scan.
        platform::InputFile file;
        if (const platform::FileResult opened = file.open(filepath); !opened.ok)
            throw std::runtime_error(opened.error);
        const exif::PixelSize size = add_image_fields(file, *record);
        add_xmp_fields(xmp_of(file), *record);
        record->set("FileName", ExifValue::from_text(platform::shown_path(last_component(filepath))));
        record->set("ImageWidth", ExifValue::from_integer(size.width));
        record->set("ImageHeight", ExifValue::from_integer(size.height));
    } catch (const std::exception& e) {
        record->set("_error", ExifValue::from_text(e.what()));
    }
    _cache.emplace(filepath, record);
    return *record;
}

XmpFields ExifManager::_read_xmp(const std::string& filepath) const {
    try {
        return scan_xmp_file(filepath);
    } catch (const std::exception&) {
        return XmpFields();
    }
}

void ExifManager::clear_cache(const std::string& filepath) {
    if (filepath.empty())
        _cache.clear();
    else
        _cache.erase(filepath);
}
