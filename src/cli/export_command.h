// `vellmark-meta export PHOTO... [-o OUT]`: each photo's EXIF JSON document, at the default path
// beside the photo, or at OUT when there is one photo.
#pragma once

#include "cli/subcommand.h"

extern const Subcommand EXPORT_COMMAND;
