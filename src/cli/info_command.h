// `vellmark-meta info`: each photo's grouped metadata rows, GPS summary and panorama verdict.
#pragma once

#include "cli/subcommand.h"

#include <QString>

extern const Subcommand INFO_COMMAND;

// Backslash, tab, line feed and carriage return as \\, \t, \n and \r, so that a row stays one line.
QString escape_field(const QString& text);
