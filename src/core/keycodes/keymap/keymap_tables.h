#pragma once

#include <QHash>
#include <QString>

// Replacement key-cap labels for one host keyboard language: catalogue primary name ->
// label (upper legend first; AltGr legends to the right after blanks).
using KeymapOverride = QHash<QString, QString>;

// One table per keyboard language.
const KeymapOverride& keymap_qwerty();
const KeymapOverride& keymap_danish();
const KeymapOverride& keymap_eurkey();
const KeymapOverride& keymap_french();
const KeymapOverride& keymap_german();
const KeymapOverride& keymap_hebrew();
const KeymapOverride& keymap_hungarian();
const KeymapOverride& keymap_latam();
const KeymapOverride& keymap_norwegian();
const KeymapOverride& keymap_russian();
const KeymapOverride& keymap_slovak();
const KeymapOverride& keymap_spanish();
const KeymapOverride& keymap_swedish();
const KeymapOverride& keymap_swedish_swerty();
const KeymapOverride& keymap_swiss();
