// The grouped, labelled rows that the EXIF panel shows for one photo.
#pragma once

#include <QList>
#include <QString>

struct ExifRow {
    QString name;  // English field name
    QString label; // Chinese label, or the name when there is none
    QString text;  // display text
};

struct ExifGroup {
    QString key; // "Image", "Exif", "GPS", "XMP", "Thumbnail" or "Other"
    QList<ExifRow> rows;
};

// Groups in the order of their keys; only groups with at least one row are present.
using GroupedExif = QList<ExifGroup>;
