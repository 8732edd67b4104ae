/*
 * Resolves shipped data files against folders derived from the executable's own location. Each
 * folder is checked in order, and the first existing match is returned as an absolute path.
 */
#include "core/app/shipped_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace shipped_files {

QStringList dirs()
{
    if (!QCoreApplication::instance())
        return {};
    const QDir exe_dir(QCoreApplication::applicationDirPath());
    // cleanPath folds the "..", so the installed folder appears without it.
    return {exe_dir.filePath("resources"), QDir::cleanPath(exe_dir.filePath("../share/kelo-zq"))};
}

QString find(const QString& name)
{
    for (const QString& dir : dirs()) {
        QFileInfo f(QDir(dir).filePath(name));
        if (f.exists())
            return f.absoluteFilePath();
    }
    return QString();
}

}  // namespace shipped_files
