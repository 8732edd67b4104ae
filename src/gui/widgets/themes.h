#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QPalette>
#include <QString>
#include <QStringList>

// The built-in colour themes. "System" is not among them: it keeps the platform's look.
class Theme {
public:
    // (name, 18 colours) in menu order.
    static const QList<QPair<QString, QStringList>>& themes();
    // Each theme's finished palette, built once.
    static const QMap<QString, QPalette>& palettes();

    // Remembers the name; a known theme replaces the application palette and switches
    // to the Fusion style (its focus frame drawn plainly in the highlight colour), any
    // other name leaves both as they are.
    static void set_theme(const QString& name);
    static QString get_theme();
    // Percentage for QColor::lighter when filling the inner part of a masked key.
    static int mask_light_factor();

private:
    static QString theme_;
};
