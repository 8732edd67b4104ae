#pragma once

#include <QString>

#include <set>
#include <vector>

// One rgblight effect: its index on the wire, its name, and whether the colour row
// applies to it.
struct QmkRgblightEffect {
    int idx;
    QString name;
    bool color_picker;
};

// An effect of an engine that reports the ids it supports.
struct KeloRGBEffect {
    int idx;
    QString name;
};
using UnderglowRGBEffect = KeloRGBEffect;
using IndicatorRGBEffect = KeloRGBEffect;

// Effect tables in id order; the id equals the position. Names are shown as they are,
// without translation.
extern const std::vector<QmkRgblightEffect> QMK_RGBLIGHT_EFFECTS;
extern const std::vector<KeloRGBEffect> KELORGB_EFFECTS;
extern const std::vector<UnderglowRGBEffect> UNDERGLOWRGB_EFFECTS;
extern const std::vector<IndicatorRGBEffect> INDICATORS_EFFECT;

// What an effect combo box offers: the records of table whose id is supported, in table
// order. An id in current that the keyboard runs but does not list is offered too, in id
// order, so the combo box shows the keyboard's real effect instead of another one (and a
// refresh never writes a different effect back). unknown_name names an id the table
// lacks; its %1 is the id.
std::vector<KeloRGBEffect> offered_effects(const std::vector<KeloRGBEffect>& table,
                                           const std::set<int>& supported,
                                           const std::set<int>& current,
                                           const QString& unknown_name);

// Position of the first record with id idx, or -1.
int effect_position(const std::vector<KeloRGBEffect>& effects, int idx);
