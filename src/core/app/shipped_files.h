#pragma once

#include <QString>
#include <QStringList>

// The files shipped with the programs (the QMK settings definition, pictures, the udev
// rule) are found relative to the running executable only, so an installed copy never
// reads from the tree it was built in. Both programs share this lookup.
namespace shipped_files {

// Where to look, first match wins: "resources/" beside the executable (a build tree,
// where CMake links the source folder there), then the installed data folder
// "../share/kelo-zq". Empty without an application object.
QStringList dirs();

// Full path of a shipped file; empty when it is nowhere to be found.
QString find(const QString& name);

}  // namespace shipped_files
