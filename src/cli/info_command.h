// `vellmark-meta info`: each photo's grouped metadata rows, GPS summary and panorama verdict.
#pragma once

#include "cli/subcommand.h"

extern const Subcommand INFO_COMMAND;
