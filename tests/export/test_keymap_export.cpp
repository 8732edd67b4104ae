#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include "core/app/errors.h"
#include "core/keycodes/keymaps.h"
#include "gui/dialogs/dialogs.h"
#include "gui/main_window.h"
#include "gui/widgets/keycode_display.h"
#include "gui/widgets/keymap_export.h"
#include "tests/support/error_of.h"
#include "tests/support/keymap_fixture.h"
#include "tests/support/test_main.h"

namespace {

// Three layers that differ, with the second layout option chosen (its key 1,2 shows only
// then) and a Z that the German keyboard language labels differently.
EmulatedKeyboardConfig export_config()
{
    EmulatedKeyboardConfig c = keymap_test_config();
    c.layers = 3;
    c.layout_options = 1;
    c.keymap[{1, 1, 2}] = 0x001B;  // KC_X, on the option-1 key
    c.keymap[{2, 0, 0}] = 0x0029;  // KC_ESCAPE
    c.keymap[{2, 0, 1}] = 0x6104;  // a masked keycode on another layer
    c.encoders[{2, 0, 1}] = 0x0081;
    c.start_unlocked = true;
    return c;
}

// Pages of a PDF as its page objects count them ("/Type /Page", not "/Pages").
int pdf_pages(const QByteArray& pdf)
{
    const QByteArray marker("/Type /Page");
    int n = 0;
    for (int at = pdf.indexOf(marker); at >= 0; at = pdf.indexOf(marker, at + 1)) {
        char next = at + marker.size() < pdf.size() ? pdf.at(at + marker.size()) : ' ';
        n += QChar::isLetter(uint(uchar(next))) ? 0 : 1;
    }
    return n;
}

QImage rgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

QAction* file_menu_action(MainWindow& w, const QString& text)
{
    for (QAction* menu : w.menuBar()->actions())
        if (menu->menu())
            for (QAction* a : menu->menu()->actions())
                if (a->text() == text)
                    return a;
    return nullptr;
}

}  // namespace

// The printable keymap: pictures drawn by the keyboard widget as the keymap tab shows
// each layer, written as one PDF page or one PNG per layer from the File menu.
class TestKeymapExport : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Dialogs::set_test_mode(true);
        Dialogs::clear();
    }
    void cleanup() { KeycodeDisplay::set_keymap_override(*KEYMAPS[0].table); }

    void layer_pictures_are_the_keymap_tab_drawing();
    void file_menu_writes_pdf_pages_and_png_files();
    void refused_targets_keep_old_files();
    void save_dialog_gives_a_bare_name_the_chosen_type();
};

void TestKeymapExport::layer_pictures_are_the_keymap_tab_drawing()
{
    KeymapFixture f(export_config());
    KeycodeDisplay::set_keymap_override(*KEYMAPS.find(QString::fromUtf8("德国(QWERTZ)"))->table);
    QCOMPARE(f.layout_editor->get_choice(0), 1);
    QVERIFY(f.key(1, 2));  // the option-1 key is shown
    // The tab at its natural size, which the export draws at scale 1.
    f.editor->adjust_zoom(1.0 - f.widget()->get_scale());

    QList<QImage> layers;
    for (int layer = 0; layer < 3; ++layer) {
        f.editor->switch_layer(layer);
        KeyboardWidget* tab = f.widget();
        tab->resize(tab->minimumSizeHint());
        QImage shown = rgb(tab->grab(QRect(QPoint(), tab->minimumSizeHint())).toImage());
        QImage picture =
            rgb(render_keymap_layer(*f.keyboard(), f.layout_editor->layout_choice(), layer, 1.0));
        QCOMPARE(picture.size(), shown.size());
        QVERIFY2(picture == shown, qPrintable(QString("layer %1 differs").arg(layer)));
        layers << picture;
    }
    // The layers really differ, so the comparison above saw each layer's labels.
    QVERIFY(layers[0] != layers[1]);
    QVERIFY(layers[1] != layers[2]);

    // The German label of KC_Z is on layer 0's picture: with QWERTY labels it changes.
    KeycodeDisplay::set_keymap_override(*KEYMAPS[0].table);
    QVERIFY(rgb(render_keymap_layer(*f.keyboard(), f.layout_editor->layout_choice(), 0, 1.0)) !=
            layers[0]);
}

void TestKeymapExport::file_menu_writes_pdf_pages_and_png_files()
{
    SleepFunction previous_sleep = set_hid_sleep([](int) {});
    EmulatorBackend backend;
    backend.add_keyboard(export_config());
    set_hid_backend(&backend);
    {
        MainWindow w(nullptr, nullptr, false);
        QAction* act = file_menu_action(w, QString::fromUtf8("导出键位图"));
        QVERIFY(act);
        QVERIFY(act->isEnabled());
        Keyboard* keyboard = w.current_keyboard()->keyboard.get();
        QCOMPARE(keyboard->layers, 3);

        QTemporaryDir dir;
        QString pdf = dir.filePath("map.pdf");
        Dialogs::set_next_file_name(pdf);
        act->trigger();
        QCOMPARE(Dialogs::shown().first().kind, Dialogs::Kind::SaveFile);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QCOMPARE(pdf_pages(bytes), 3);

        Dialogs::set_next_file_name(dir.filePath("map.png"));
        act->trigger();
        QSize expected = render_keymap_layer(*keyboard, w.layout_editor->layout_choice(), 0).size();
        QList<QImage> images;
        for (int layer = 0; layer < 3; ++layer) {
            QImage image(dir.filePath(QString("map-layer%1.png").arg(layer)));
            QVERIFY2(!image.isNull(), qPrintable(QString("no picture of layer %1").arg(layer)));
            QCOMPARE(image.size(), expected);
            images << rgb(image);
        }
        QVERIFY(!QFile::exists(dir.filePath("map-layer3.png")));
        QVERIFY(images[0] != images[1] && images[1] != images[2]);
        QVERIFY(!QFile::exists(dir.filePath("map.png")));
        // The user is told which files were written, and where.
        QCOMPARE(Dialogs::shown().last().kind, Dialogs::Kind::Information);
        QCOMPARE(Dialogs::shown().last().text,
                 QString("已写入 3 个文件到 %1：\nmap-layer0.png\nmap-layer1.png\nmap-layer2.png")
                     .arg(QDir::toNativeSeparators(QFileInfo(dir.path()).absoluteFilePath())));

        // Cancelled: nothing written.
        Dialogs::set_next_file_name("");
        act->trigger();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 4);
    }
    set_hid_backend(nullptr);
    set_hid_sleep(previous_sleep);
}

void TestKeymapExport::refused_targets_keep_old_files()
{
    KeymapFixture f(export_config());
    QTemporaryDir dir;
    const LayoutChoice choice = f.layout_editor->layout_choice();

    QString text = dir.filePath("map.txt");
    QCOMPARE(error_of([&] { export_keymap(*f.keyboard(), choice, text); }),
             QString::fromUtf8("键位图只能导出为 PDF (.pdf) 或 PNG (.png) 文件: ") + text);
    QVERIFY(!QFile::exists(text));

    QString missing = dir.filePath("no/such/folder/map.pdf");
    QVERIFY(error_of([&] {
                export_keymap(*f.keyboard(), choice, missing);
            }).startsWith("cannot write " + missing));

    // A PDF that is there already is replaced as a whole, and the result lists it.
    QString pdf = dir.filePath("MAP.PDF");
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QCOMPARE(export_keymap(*f.keyboard(), choice, pdf), QStringList{pdf});
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(pdf_pages(old.readAll()), 3);
}

void TestKeymapExport::save_dialog_gives_a_bare_name_the_chosen_type()
{
    // The real dialog, answered as a user would: choose PNG, type a name without suffix.
    Dialogs::set_test_mode(false);
    QTemporaryDir dir;
    bool answered = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered)
            return;
        answered = true;
        dialog->setDirectory(dir.path());
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!types || !name || types->count() != 2) {
            dialog->reject();
            return;
        }
        QTest::keyClick(types, Qt::Key_Down);
        name->setText("map");
        static_cast<QDialog*>(dialog)->accept();
    });
    driver.start(20);
    const QString chosen =
        Dialogs::save_file(nullptr, QString(), "PDF (*.pdf);;PNG (*.png)", "pdf");
    QVERIFY(answered);
    QCOMPARE(chosen, dir.filePath("map.png"));
}

KELO_GUI_TEST_MAIN(TestKeymapExport)
#include "test_keymap_export.moc"
