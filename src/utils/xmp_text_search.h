// The searches that both XMP scans make, each linear in the bytes or characters it looks at whatever the
// pattern engine would do: markers in a photo's raw bytes, and simple elements of one prefix in packet text.
#pragma once

#include "utils/mapped_file.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

// Told of each stretch of the bytes that a search has passed without a find.
using PassedBytes = std::function<void(const ByteRange&)>;

// The first place at or after `from` of each marker in `hay`, -1 where there is none, looking only inside
// the `data` stretches (the rest is known to be zeros, and a marker holds no zero byte). Stops as soon as
// the first marker is found, since it takes precedence over the others.
QList<qsizetype> first_markers(QByteArrayView hay, const QList<ByteRange>& data, qsizetype from,
                               const QList<QByteArrayView>& markers, const PassedBytes& passed = {});

// Every "<prefix:NAME>VALUE</prefix:" in `text`, left to right without overlap: the name runs to the first
// ">", the value to the first "<", and both hold at least one character; `found` gets them trimmed.
void for_each_simple_element(const QString& text, const QString& prefix,
                             const std::function<void(const QString& name, const QString& value)>& found);
