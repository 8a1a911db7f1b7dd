// Where the program's data files (resources/, shaders/) live at run time.
#pragma once

#include <QString>

// The executable's folder when it holds shaders/, otherwise ../share/vellmark from it
// (the install layout). VELLMARK_RESOURCE_ROOT overrides both.
QString resource_root();

// resource root / "resources" / name
QString get_resource_path(const QString& name);
