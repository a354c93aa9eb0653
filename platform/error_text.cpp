/*
 * Prepares error messages for display to the user.
 */
#include "platform/error_text.h"

#include "platform/exception.h"
#include "platform/text/utf16.h"

namespace platform {

std::u16string WithClosingFullStop(std::u16string message) {
    if (!message.empty() && message.back() > u'.') message.push_back(u'.');
    return message;
}

std::u16string MessageOf(const std::exception_ptr& error) {
    try {
        // Rethrowing reveals the held type. Exception must be caught before its base
        // std::exception, so that its UTF-16 message is returned directly.
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return text::FromUtf8(e.what());
    } catch (...) {
        return u"发生了未知错误";
    }
}

}  // namespace platform
