// ExifTool as a test oracle: one `-stay_open` process per test program answers every query, so a
// query costs a round trip instead of a Perl start-up.
#pragma once

#include <QByteArray>
#include <QStringList>

bool have_exiftool();

// ExifTool's standard output for one command line (its standard error is dropped). The process
// starts on the first call; a query that gets no answer fails the calling test and returns empty.
// The process keeps what a query taught it: after a `-u` query the unknown tags it met have names,
// and -validate words their warnings differently.
QByteArray exiftool(const QStringList& args);
