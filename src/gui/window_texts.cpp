/*
 * Builds the rich-text HTML strings the main window shows instead of its tabs, and in its about
 * and connection boxes. A few helpers supply the shop link, inline pictures and a
 * compiler/standard line. The shop and web links come from build-time macros with defaults here.
 * Pictures are read from disk and embedded as base64 data, and a missing picture becomes an empty
 * string rather than an error. `no_tabs_text` chooses one explanation per device state, in a fixed
 * order of checks.
 */
#include "gui/window_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/device/kelo_device.h"
#include "gui/app_context.h"
#include "gui/tr_ctx.h"
#include "kelo_version.h"

#ifndef KELO_VENDOR_SHOP_URL
// Each link can be replaced by defining the macro on the compiler command line. These defaults
// apply only when it is not defined.
#define KELO_VENDOR_SHOP_URL "https://shop.kelo.example/"
#endif
#ifndef KELO_WEB_VERSION_URL
#define KELO_WEB_VERSION_URL "https://web.kelo.example/"
#endif

static const char* const VENDOR_SHOP_URL = KELO_VENDOR_SHOP_URL;
static const char* const WEB_VERSION_URL = KELO_WEB_VERSION_URL;

namespace {
const char* const NO_DEVICE_PICTURES[3] = {"no_devices_1.png", "no_devices_2.png",
                                           "no_devices_3.png"};

// Looks up the resource through the context first. If that yields nothing, it tries each of
// `AppContext::resource_dirs()` in order, and the first existing file wins.
QString picture_html(const AppContext* ctx, const char* name)
{
    QString path = ctx ? ctx->get_resource(name) : QString();
    if (path.isEmpty()) {
        for (const QString& dir : AppContext::resource_dirs()) {
            QFileInfo f(QDir(dir).filePath(name));
            if (f.exists()) {
                path = f.absoluteFilePath();
                break;
            }
        }
    }
    QFile file(path);
    // An unfound or unreadable picture returns an empty string. The caller still joins it, so the
    // spacing between the other pictures can double up.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    // Embedding the bytes as a data URI lets the label render the image without resolving any file
    // path.
    return QString("<img src=\"data:image/png;base64,%1\">")
        .arg(QString::fromLatin1(file.readAll().toBase64()));
}

QString shop_link(const char* style, const QString& text)
{
    return QString("<a href=\"%1\" style=\"%2\">%3</a>").arg(VENDOR_SHOP_URL, style, text);
}

QString runtime_line()
{
    QString compiler;
#if defined(__clang__)
    compiler = QString("Clang %1").arg(__clang_version__);
#elif defined(__GNUC__)
    compiler = QString("GCC %1").arg(__VERSION__);
#elif defined(_MSC_VER)
    compiler = QString("MSVC %1").arg(_MSC_VER);
#endif
    // `__cplusplus / 100 % 100` keeps the two-digit year. For example, 201703 / 100 = 2017, and
    // 2017 % 100 = 17, giving "C++17". With none of the three compilers detected, the parentheses
    // are left empty.
    return QString("C++%1 (%2)").arg(__cplusplus / 100 % 100).arg(compiler).trimmed();
}
}  // namespace

namespace WindowTexts {

QString no_devices_text(const AppContext* appctx)
{
    // The same `%1` fills both the `href` and the visible text, so the link shows its own address.
    QString link =
        QString(
            "<a href=\"%1\" style=\"font-size:35px;text-decoration: none;color: #fe0000;\" "
            "target=\"_blank\">%1</a>")
            .arg(VENDOR_SHOP_URL);
    // The pictures are separated by three em spaces (U+2003), which rich text does not collapse as
    // it does ordinary spaces.
    const QString em_spaces = QString(3, QChar(0x2003));
    QStringList pictures;
    for (const char* name : NO_DEVICE_PICTURES)
        pictures << picture_html(appctx, name);
    // A multi-argument `arg` replaces `%1` and `%2` in one pass, so a `%` inside the link or
    // picture data is not taken as a placeholder.
    QString text = tr_ctx("MainWindow",
                          "<br><br>没有兼容的键盘插入---请插入ZQ键盘再点“刷新”按钮.<br><br>"
                          "还没有键盘？前往定制&选购吧:<br><br>"
                          "可定制支持旋钮-滚轮-摇杆-OLED屏幕等的键盘<br>"
                          "旋钮-滚轮-摇杆等均可自定义自由发挥，详情扫码咨询！<br><br>"
                          "%1<br><br>%2")
                       .arg(link, pictures.join(em_spaces));
#ifdef Q_OS_LINUX
    // On Linux, a second paragraph with the link alone is appended after the pictures.
    text += tr_ctx("MainWindow",
                   "<br><br>没有兼容的键盘插入请插入ZQ键盘再点“刷新”按钮. <br><br>"
                   "还没有键盘？前往选购吧:<br><br>%1")
                .arg(link);
#endif
    return text;
}

QString unsupported_version_text()
{
    return QString("不支持的版本<br><br>前往选购支持的吧:<br><br>") +
           shop_link("font-size:20px;text-decoration: none;color: #fe0000;",
                     QString("点我！点我！") + VENDOR_SHOP_URL);
}

QString connected_text()
{
    return QString(
               "ZQ键盘已成功连接<br><br>开始愉快的瞎搞吧！:<br><br>前往选购更多好玩的键盘：<br><"
               "br>") +
           shop_link("font-size:20px;text-decoration: none;color: #fe0000;",
                     QString("点我！点我！") + VENDOR_SHOP_URL);
}

QString about_text(const AppContext* appctx)
{
    // A version from the build settings takes precedence, and the compiled-in version is the
    // fallback when there is no context or no setting.
    QString version =
        appctx ? appctx->build_settings().value("version", KELO_VERSION) : QString(KELO_VERSION);
    return QString("Kelo-ZQ ") + version + "<br><br>" + runtime_line() + "<br>" + "Qt " +
           QT_VERSION_STR +
           "<br><br>可定制支持旋钮-滚轮-摇杆-OLED屏幕等的键盘<br><br>旋钮-滚轮-摇杆-"
           "全键等都可以自定义的键盘<br><br>" +
           shop_link("font-size:25px;text-decoration: none;color: #fe0000;",
                     "→还没键盘？点我！定制&amp;选购吧") +
           "<br><br>" +
           QString(
               "<a href=\"%1\" style=\"font-size:20px;text-decoration: none;color: "
               "#1380f5;\">Kelo的Web英文版</a>")
               .arg(WEB_VERSION_URL);
}

QString no_tabs_text(const KeloDevice* device, bool unsupported, const QString& open_error)
{
    if (!device)
        return tr_ctx("MainWindow", "请在上方选择一个设备。");
    // The title is HTML-escaped because the page is rich text, and markup characters in a device
    // name would otherwise be interpreted.
    const QString title = QString("<b>%1</b><br><br>").arg(device->title().toHtmlEscaped());
    QString what;
    // A bootloader-mode device gets its own message even if an open error or an unsupported flag
    // is also present. After it, the order is: open error, then unsupported version, then closed
    // device, then an open device with nothing to configure.
    if (dynamic_cast<const KeloBootloader*>(device)) {
        what = tr_ctx("MainWindow",
                      "键盘正处于引导加载程序模式，正在等待写入固件文件。<br><br>"
                      "固件写入后键盘会重启；键盘重新插好后，点“刷新”按钮即可回到键盘设置。");
    } else if (!open_error.isEmpty()) {
        // The error text is escaped for the same reason as the title.
        what = open_error.toHtmlEscaped();
    } else if (unsupported) {
        what = tr_ctx("MainWindow",
                      "这个键盘的固件版本不受支持，无法在这里设置。<br><br>"
                      "更新固件后，点“刷新”按钮重新连接。");
    } else if (!device->is_open()) {
        what = tr_ctx("MainWindow",
                      "键盘已断开，或正在重启（例如重启至引导加载程序）。<br><br>"
                      "稍等片刻，或在键盘重新插好后点“刷新”按钮。");
    } else {
        what =
            tr_ctx("MainWindow", "这个设备没有可以设置的内容。<br><br>点“刷新”按钮重新读取设备。");
    }
    return title + what;
}

}  // namespace WindowTexts
