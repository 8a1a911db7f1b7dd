// The photo-sphere (GPano) crop and pose fields of a photo's metadata record, for the view.
#pragma once

#include "core/exif_manager.h"
#include "geometry/pano_geometry.h"

// Each field as a number when the record holds it as one (XMP text such as "2048" included).
GPanoFields gpano_fields(const ExifRecord& record);
