#pragma once

#include <QString>

class AppContext;
class KeloDevice;

// The texts the window shows in place of the tabs and in its device boxes: the
// no-devices page, the page of a device without tabs, and the shop-linked boxes.
namespace WindowTexts {

// The rich text of the no-devices page (pictures embedded).
QString no_devices_text(const AppContext* appctx);
// The page shown for a selected device without tabs (nullptr: none selected);
// unsupported says the open failed on the protocol version.
QString no_tabs_text(const KeloDevice* device, bool unsupported);
QString unsupported_version_text();
QString connected_text();
// The About-the-program box.
QString about_text(const AppContext* appctx);

}  // namespace WindowTexts
