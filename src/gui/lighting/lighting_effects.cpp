/*
 * Builds the effect name tables that the lighting combo boxes show, each record's id equal to its
 * position in its table. It also derives per-keyboard offer lists from them. The rgblight table
 * also records which effects take a colour, while the other tables are numbered from their name
 * lists alone. offered_effects merges a keyboard's supported ids with its running one into an
 * id-ordered list. effect_position maps an id back to a position in such a list.
 */
#include "gui/lighting/lighting_effects.h"

namespace {

// Numbers the names from 0 in the order given, so each record's idx equals its position; the third
// name, for example, gets idx 2.
std::vector<KeloRGBEffect> numbered(std::initializer_list<const char*> names)
{
    std::vector<KeloRGBEffect> out;
    int idx = 0;
    for (const char* name : names)
        out.push_back({idx++, QString::fromUtf8(name)});
    return out;
}

std::vector<QmkRgblightEffect> rgblight_table()
{
    const char* names[] = {
        "关闭",       "静态单色",   "单色呼吸 1", "单色呼吸 2", "单色呼吸 3",  "单色呼吸 4",
        "彩虹循环 1", "彩虹循环 2", "彩虹循环 3", "彩虹漩涡 1", "彩虹漩涡 2",  "彩虹漩涡 3",
        "彩虹漩涡 4", "彩虹漩涡 5", "彩虹漩涡 6", "蜿蜒 1",     "蜿蜒 2",      "蜿蜒 3",
        "蜿蜒 4",     "蜿蜒 5",     "蜿蜒 6",     "霹雳游侠 1", "霹雳游侠 2",  "霹雳游侠 3",
        "圣诞灯效",   "静态渐变 1", "静态渐变 2", "静态渐变 3", "静态渐变 4",  "静态渐变 5",
        "静态渐变 6", "静态渐变 7", "静态渐变 8", "静态渐变 9", "静态渐变 10", "灯光测试",
        "交替灯效",
    };
    std::vector<QmkRgblightEffect> out;
    int idx = 0;
    for (const char* name : names) {
        // Off and the rainbow effects choose their own colours.
        const bool colour = idx != 0 && (idx < 6 || idx > 14);
        out.push_back({idx, QString::fromUtf8(name), colour});
        ++idx;
    }
    return out;
}

}  // namespace

const std::vector<QmkRgblightEffect> QMK_RGBLIGHT_EFFECTS = rgblight_table();

// Keep the names in id order: inserting one in the middle would shift every later id, and the
// combo boxes would then send different effects for the same names.
const std::vector<KeloRGBEffect> KELORGB_EFFECTS = numbered({
    "关闭",           "Kelo控制",       "静态单色",         "静态双色",       "静态纵向渐变",
    "静态横向渐变",   "单色呼吸",       "背光横向滚动",     "单色横向滚动",   "背光风车",
    "单色风车",       "背光螺旋",       "单色螺旋",         "彩虹循环",       "横向彩虹",
    "纵向彩虹",       "V型彩虹",        "彩虹漩涡",         "双重彩虹漩涡",   "彩虹风车",
    "彩虹螺旋",       "彩虹旋转 1",     "彩虹旋转 2",       "双重彩虹风车",   "雨滴 1",
    "雨滴 2",         "色相呼吸",       "色相摇摆",         "色相波浪",       "按键热图",
    "雨滴下坠",       "单色按键响应",   "背光单色按键响应", "单色范围响应 1", "单色范围响应 2",
    "单色交叉响应 1", "单色交叉响应 2", "单色十字响应 1",   "单色十字响应 2", "彩虹涟漪响应 1",
    "彩虹涟漪响应 2", "单色涟漪响应 1", "单色涟漪响应 2",   "像素雨",         "像素随机",
    "像素流",         "彩虹按键响应",   "循环背光风车",     "循环风车",       "循环背光螺旋",
    "循环螺旋",       "循环横向滚动",   "循环呼吸",         "反向横向彩虹",   "反向纵向彩虹",
    "彩虹涟漪",       "双重彩虹涟漪",   "循环涟漪响应",     "循环交叉响应",   "循环十字响应",
    "循环范围响应",   "彩虹交叉响应",   "彩虹十字响应",     "彩虹范围响应",   "彩虹像素随机",
    "循环蛇形灯效",   "循环波形",       "彩虹波形",         "反向彩虹波形",   "循环交替",
    "彩虹交替",       "单色跃动圆环",   "循环跃动圆环",     "繁花绽放",       "彩虹彗星",
    "彩虹旋转",       "横向摇摆",       "循环钟摆",         "循环指针",       "横向堆栈",
    "纵向堆栈",       "横向全幅摇摆",   "单色Z变化",        "彩虹z变化",
});

const std::vector<UnderglowRGBEffect> UNDERGLOWRGB_EFFECTS = numbered({
    "关闭",
    "同步轴灯",
    "单色呼吸",
    "循环呼吸",
    "循环横向滚动",
    "循环风车",
    "彩虹循环",
    "横向彩虹",
    "纵向彩虹",
    "彩虹漩涡",
    "彩虹涟漪",
    "彩虹风车",
    "彩虹螺旋",
    "变速横向彩虹",
    "变速彩虹风车",
    "变速循环呼吸",
    "变速彩虹螺旋",
    "变速彩虹涟漪",
});

// Numbered the same way; on the indicator page, combo positions map to these ids only through the
// handler's own copy of the list.
const std::vector<IndicatorRGBEffect> INDICATORS_EFFECT = numbered({
    "关闭",
    "静态单色",
    "单色呼吸",
    "循环呼吸",
    "彩虹循环",
    "随机变换",
    "随机颜色",
});

std::vector<KeloRGBEffect> offered_effects(const std::vector<KeloRGBEffect>& table,
                                           const std::set<int>& supported,
                                           const std::set<int>& current,
                                           const QString& unknown_name)
{
    // Supported ids the table does not name are not offered; a current one is.
    std::set<int> ids;
    // A std::set keeps the ids sorted and unique, so an id that is both supported and current
    // appears once. For example, with a three-name table, supported {0, 2, 7} and current {9}, ids
    // becomes {0, 2, 9}.
    for (int id : supported)
        if (id >= 0 && id < int(table.size()))
            ids.insert(id);
    // Current ids skip the table-size check so a running effect past the table still gets a
    // record; negative ids are dropped from both sets.
    for (int id : current)
        if (id >= 0)
            ids.insert(id);
    std::vector<KeloRGBEffect> out;
    // Continuing the example, the output is table[0], table[2], then a record with idx 9 named by
    // unknown_name with %1 replaced by 9.
    for (int id : ids)
        out.push_back(id < int(table.size()) ? table[size_t(id)]
                                             : KeloRGBEffect{id, unknown_name.arg(id)});
    return out;
}

int effect_position(const std::vector<KeloRGBEffect>& effects, int idx)
{
    // Linear scan that returns the first match. It gives -1 when the id is absent, which a caller
    // can pass to a combo box to clear its selection.
    for (size_t i = 0; i < effects.size(); ++i)
        if (effects[i].idx == idx)
            return int(i);
    return -1;
}
