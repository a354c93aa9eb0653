#include "jet/io/damage.h"

#include "jet/core/error.h"
#include "jet/coding/text_codec.h"

namespace jet {

void ThrowDamaged(const std::string& file, const std::string& object, PageNumber page, const std::string& detail) {
    std::string what;
    if (!object.empty()) what += object + "，";
    // Page 0 is the header, never the site of row or table damage: it stands for "no page known".
    if (page != 0) what += "第 " + std::to_string(page) + " 页：";
    what += detail;
    throw Error::Damage(file.empty() ? std::string("(内存)") : file, what);
}

std::string TableObjectName(const std::u16string& name, PageNumber tdefPage) {
    if (name.empty()) return "定义在第 " + std::to_string(tdefPage) + " 页的表";
    return "表“" + ToUtf8(name) + "”";
}

}  // namespace jet
