// `vellmark-meta geojson`: the photos' positions as an RFC 7946 FeatureCollection for GIS tools.
#pragma once

#include "cli/subcommand.h"

extern const Subcommand GEOJSON_COMMAND;
