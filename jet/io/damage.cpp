#include "jet/io/damage.h"

#include "jet/core/error.h"
#include "jet/coding/text_codec.h"

namespace jet {

void ThrowDamaged(const std::string& file, const std::string& object, PageNumber page, const std::string& detail) {
    std::string message = "数据库“" + (file.empty() ? std::string("(内存)") : file) + "”已损坏：";
    if (!object.empty()) message += object + "，";
    // Page 0 is the header, never the site of row or table damage: it stands for "no page known".
    if (page != 0) message += "第 " + std::to_string(page) + " 页：";
    message += detail;
    throw Error(ErrorKind::Damaged, message);
}

std::string TableObjectName(const std::u16string& name, PageNumber tdefPage) {
    if (name.empty()) return "定义在第 " + std::to_string(tdefPage) + " 页的表";
    return "表“" + ToUtf8(name) + "”";
}

}  // namespace jet
