// ExifTool as a test oracle: one `-stay_open` process per test program answers every query, so a
// query costs a round trip instead of a Perl start-up.
#pragma once

#include <QByteArray>
#include <QStringList>

bool have_exiftool();
// Where the test tools were installed for the run (CI=true, or VELLMARK_REQUIRE_TOOLS=1 as the test
// script sets), a missing one fails the test instead of skipping it.
bool test_tools_required();

// Leaves the calling test: skipped without ExifTool, failed if the tools are required.
#define SKIP_WITHOUT_EXIFTOOL(why)                                                                           \
    do {                                                                                                     \
        if (!have_exiftool()) {                                                                              \
            if (test_tools_required())                                                                       \
                QFAIL("ExifTool (Debian libimage-exiftool-perl) is required: " why);                         \
            QSKIP("ExifTool is not installed: " why);                                                        \
        }                                                                                                    \
    } while (false)

// ExifTool's standard output for one command line (its standard error is dropped). The process
// starts on the first call; a query that gets no answer fails the calling test and returns empty.
// The process keeps what a query taught it: after a `-u` query the unknown tags it met have names,
// and -validate words their warnings differently.
QByteArray exiftool(const QStringList& args);
