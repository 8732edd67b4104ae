#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// The built-in keyboard pictures of the keycode picker: KLE arrays whose keys carry a
// catalogue primary name as their first legend. Names: ansi_100, ansi_80, ansi_70,
// iso_100, iso_80, iso_70, mods, mods_narrow.
QStringList keycode_picture_names();

// The KLE array of a picture; throws ValueError for an unknown name.
nlohmann::json keycode_picture(const QString& name);
