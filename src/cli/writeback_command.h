// `vellmark-meta writeback PHOTO JSON`: backs the photo up to PHOTO.bak, writes the document's
// fields into its EXIF and prints the summary.
#pragma once

#include "cli/subcommand.h"

extern const Subcommand WRITEBACK_COMMAND;
