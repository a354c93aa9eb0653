/*
 * Sends an address to one replaceable, process-wide opener, which starts out as Qt's desktop URL
 * handler.
 */
#include "platform/qt/web_address.h"

#include "platform/qt/qt_text.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace platform {
namespace {

void OpenWithDesktop(const std::u16string& address) {
    QDesktopServices::openUrl(QUrl(qt::ToQString(address)));
}

WebAddressOpener& CurrentOpener() {
    static WebAddressOpener opener = OpenWithDesktop;
    return opener;
}

}  // namespace

void OpenWebAddress(const std::u16string& address) {
    // An empty function may be installed to turn opening off; calling it unchecked would throw
    // std::bad_function_call.
    if (CurrentOpener()) CurrentOpener()(address);
}

WebAddressOpener SetWebAddressOpener(WebAddressOpener opener) {
    return std::exchange(CurrentOpener(), std::move(opener));
}

}  // namespace platform
