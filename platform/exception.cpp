/*
 * Supplies an exception's message as UTF-8, converted on demand.
 */
#include "platform/exception.h"

#include "platform/text/utf16.h"

namespace platform {

const char* Exception::what() const noexcept {
    if (utf8_.empty() && !message_.empty()) {
        try {
            // Stored in the object, so the returned pointer stays valid after the call.
            utf8_ = text::ToUtf8(message_);
        } catch (...) {
            return "platform::Exception";
        }
    }
    return utf8_.c_str();
}

}  // namespace platform
