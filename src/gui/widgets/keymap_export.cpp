/*
 * Draws a keyboard's keymap layer by layer into PNG images or a multi-page PDF. KeymapPicture owns
 * a keyboard widget that is never shown, sets its keys once, and relabels it per layer from the
 * keyboard's key and encoder maps. render_layer() paints one layer into an image; write_pngs() and
 * write_pdf() loop over the layers and write through QSaveFile, throwing RuntimeError through
 * write_failed() on any error. export_keymap() checks the suffix and the layer count before
 * building the picture.
 */
#include "gui/widgets/keymap_export.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "core/app/errors.h"
#include "core/protocol/keyboard.h"
#include "gui/widgets/keycode_display.h"

namespace {

// Dots per inch of the PDF pages; the keyboard is scaled up to fill the page.
constexpr int PDF_RESOLUTION = 300;
// Applied to all four sides of the landscape A4 page.
constexpr double PDF_MARGIN_MM = 10;

// Gives the export's strings a single translation context, "KeymapExport".
QString tr_export(const char* text)
{
    return QCoreApplication::translate("KeymapExport", text);
}

// A keyboard widget that is never shown, laid out like the keymap tab's and relabelled
// layer by layer: the pictures come from the widget's own painting.
class KeymapPicture {
public:
    KeymapPicture(const Keyboard& keyboard, const LayoutChoice& choice)
        : keyboard_(keyboard), widget_(choice)
    {
        widget_.set_enabled(false);
        widget_.set_keys(keyboard.keys, keyboard.encoders);
        widget_.update_layout();
        // The widget is sized to its laid-out minimum, which is the area that paint() later
        // renders.
        widget_.resize(size());
    }

    QSize size() const { return QSize(widget_.min_width, widget_.min_height); }

    void show_layer(int layer)
    {
        const QPalette palette = KeycodeDisplay::application_palette();
        for (KeyItem* w : widget_.widgets) {
            // -1 marks a key with no entry for this layer.
            int code = keycode_of(layer, w);
            if (code >= 0) {
                KeycodeDisplay::display_keycode(*w, code, palette);
            } else {
                // A key this layer has no keycode for keeps no legend of another layer.
                w->set_masked(false);
                w->set_text(QString());
                w->set_mask_text(QString());
                w->set_tooltip(QString());
                w->set_color(std::nullopt);
                w->set_mask_color(std::nullopt);
            }
        }
    }

    // Paints the keyboard at the painter's origin with its transform.
    void paint(QPainter& painter)
    {
        // Only the children are drawn, not the widget's background, so the colour under the keys
        // comes from the image fill or the page.
        widget_.render(&painter, QPoint(), QRegion(QRect(QPoint(), size())), QWidget::DrawChildren);
    }

private:
    int keycode_of(int layer, const KeyItem* w) const
    {
        const Key& k = w->desc;
        // Encoders are looked up in their own map by layer, index and direction, keys by layer,
        // row and column. A field the key lacks is put into the address as -1.
        const auto& map = w->is_encoder() ? keyboard_.encoder_layout : keyboard_.layout;
        KeymapAddress address =
            w->is_encoder()
                ? KeymapAddress{layer, k.encoder_idx.value_or(-1), k.encoder_dir.value_or(-1)}
                : KeymapAddress{layer, k.row.value_or(-1), k.col.value_or(-1)};
        auto it = map.find(address);
        return it == map.end() ? -1 : it->second;
    }

    const Keyboard& keyboard_;
    KeyboardWidget widget_;
};

QImage render_layer(KeymapPicture& picture, int layer, double scale)
{
    picture.show_layer(layer);
    // The size is rounded up and kept at least 1 pixel: a 500x200 keyboard at scale 2 gives
    // 1000x400, and a zero-size one gives 1x1.
    QSize size(std::max(1, int(std::ceil(picture.size().width() * scale))),
               std::max(1, int(std::ceil(picture.size().height() * scale))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The fill is needed because render() draws only the keys, leaving the rest of a fresh image
    // undefined.
    image.fill(KeycodeDisplay::application_palette().color(QPalette::Window));
    QPainter painter(&image);
    // Scaling the painter lets the widget paint in its own coordinates at any resolution.
    painter.scale(scale, scale);
    picture.paint(painter);
    painter.end();
    return image;
}

[[noreturn]] void write_failed(const QString& path, const QString& why)
{
    throw RuntimeError(QString("cannot write %1: %2").arg(path, why));
}

QStringList write_pngs(KeymapPicture& picture, int layers, const QString& path, double scale)
{
    // export_keymap has made sure the suffix is "png" in some case, so the last four characters
    // are the dot and suffix: "keys.PNG" gives base "keys" and files "keys-layer0.png",
    // "keys-layer1.png" and so on.
    QString base = path.left(path.size() - 4);  // without ".png", in the case given
    QStringList written;
    for (int layer = 0; layer < layers; ++layer) {
        QString name = QString("%1-layer%2.png").arg(base).arg(layer);
        QImage image = render_layer(picture, layer, scale);
        // A QSaveFile replaces the target only on commit, so a throw leaves that file unchanged,
        // while layers committed earlier stay written.
        QSaveFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            write_failed(name, file.errorString());
        if (!image.save(&file, "PNG"))
            write_failed(name, file.errorString());
        if (!file.commit())
            write_failed(name, file.errorString());
        written << name;
    }
    return written;
}

QStringList write_pdf(KeymapPicture& picture, int layers, const QString& path, const QString& title)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        write_failed(path, file.errorString());
    {
        QPdfWriter pdf(&file);
        pdf.setCreator("Kelo-ZQ");
        pdf.setTitle(title);
        // At 300 dpi the viewport is measured in device dots, so the scale computed below enlarges
        // the keyboard to fill the page.
        pdf.setResolution(PDF_RESOLUTION);
        pdf.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                        QMarginsF(PDF_MARGIN_MM, PDF_MARGIN_MM, PDF_MARGIN_MM, PDF_MARGIN_MM),
                        QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&pdf))
            write_failed(path, file.errorString());
        QFont heading = painter.font();
        heading.setPointSize(14);
        painter.setFont(heading);
        const QRect page = painter.viewport();
        // The heading band is two lines of the 14-point font tall, and the text is centred
        // vertically in it.
        const int heading_height = painter.fontMetrics().height() * 2;
        const QSize drawing = picture.size();
        for (int layer = 0; layer < layers; ++layer) {
            // The writer starts on page one, so a new page is opened only for the second and later
            // layers.
            if (layer > 0 && !pdf.newPage())
                write_failed(path, file.errorString());
            picture.show_layer(layer);
            QString line = tr_export("层 %1").arg(layer);
            if (!title.isEmpty())
                line = title + " — " + line;
            painter.setPen(Qt::black);
            painter.drawText(QRect(page.left(), page.top(), page.width(), heading_height),
                             Qt::AlignLeft | Qt::AlignVCenter, line);

            // The keyboard fills the rest of the page, centred, keeping its shape.
            QRect area(page.left(), page.top() + heading_height, page.width(),
                       page.height() - heading_height);
            // The smaller ratio keeps the shape: an area of 3300x2200 and a keyboard of 1100x400
            // give min(3, 5.5) = 3. max(1, …) avoids dividing by zero.
            double scale = std::min(area.width() / double(std::max(1, drawing.width())),
                                    area.height() / double(std::max(1, drawing.height())));
            // save and restore keep each page's translate and scale from adding onto the next
            // page's.
            painter.save();
            // The keyboard is centred across the page and set at the top of the area: 3300 wide
            // minus 1100 times 3 leaves 0 offset.
            painter.translate(area.left() + (area.width() - drawing.width() * scale) / 2,
                              area.top());
            painter.scale(scale, scale);
            picture.paint(painter);
            painter.restore();
        }
        if (!painter.end())
            write_failed(path, file.errorString());
    }
    // Until this commit the target file keeps its old contents.
    if (!file.commit())
        write_failed(path, file.errorString());
    return {path};
}

}  // namespace

QImage render_keymap_layer(const Keyboard& keyboard, const LayoutChoice& choice, int layer,
                           double scale)
{
    // Each call builds and lays out a fresh widget for a single layer.
    KeymapPicture picture(keyboard, choice);
    return render_layer(picture, layer, scale);
}

QStringList export_keymap(const Keyboard& keyboard, const LayoutChoice& choice, const QString& path,
                          const QString& title, double png_scale)
{
    // The suffix is lower-cased, so "MAP.PDF" is accepted as a PDF.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != "pdf" && suffix != "png")
        throw RuntimeError(
            tr_export("键位图只能导出为 PDF (.pdf) 或 PNG (.png) 文件: %1").arg(path));
    // A keyboard without layers is rejected before any file is opened.
    if (keyboard.layers < 1)
        throw RuntimeError(tr_export("键盘没有可导出的层"));
    KeymapPicture picture(keyboard, choice);
    if (suffix == "png")
        return write_pngs(picture, keyboard.layers, path, png_scale);
    return write_pdf(picture, keyboard.layers, path, title);
}
