#include "shell/start_button.h"

#include <algorithm>
#include <cstdio>

#include "compaction/CompactAccessDatabase.h"
#include "platform/exception.h"

namespace shell {
namespace {

std::u16string CodeOf(char16_t character) {
    char code[12];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    return std::u16string(code, code + std::char_traits<char>::length(code));
}

StartOutcome OutcomeOf(const std::u16string& path, const compaction::CompactionResult& result) {
    // A repaired database is news the user must read; a sound one is not.
    if (result.repaired)
        return {StartOutcome::Kind::Repaired, compaction::RepairedMessage(path, result.repair, result.backupPath)};
    return {StartOutcome::Kind::Compacted, kSuccessMessage};
}

}  // namespace

bool IsBlankPath(const std::u16string& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit <= u' '; });
}

std::u16string GeneralSortQuestion(const compaction::UnknownPrcKeyError& refusal) {
    // A lone surrogate cannot be drawn: its code alone names it.
    const char16_t c = refusal.Character();
    const bool drawable = c < 0xD800 || c > 0xDFFF;
    std::u16string shown = u"“";
    if (drawable) shown += c;
    shown += drawable ? u"”（" + CodeOf(c) + u"）" : CodeOf(c) + u"”";
    std::u16string where = u"索引“" + refusal.Index() + u"”";
    if (!refusal.Table().empty()) where = u"表“" + refusal.Table() + u"”的" + where;
    return u"无法按“中文（中华人民共和国）”排序次序压缩这个数据库：" + where + u"中的字符" + shown +
           u"在这种排序次序中的排序键未知。\n\n"
           u"可以改用“常规”排序次序压缩。这样，从此以后索引和排序列表中的中文文本将按字符编码排序，"
           u"而不再按拼音排序。\n\n"
           u"是否按“常规”排序次序压缩？选择“否”则数据库保持不变。";
}

StartOutcome CompactFromPathBox(const std::u16string& pathBoxText, const GeneralSortAsker& ask) {
    if (IsBlankPath(pathBoxText)) throw platform::Exception(kEmptyPathMessage);
    try {
        return OutcomeOf(pathBoxText, compaction::CompactAccessDatabase(pathBoxText));
    } catch (const compaction::UnknownPrcKeyError& refusal) {
        if (!ask(GeneralSortQuestion(refusal))) return {StartOutcome::Kind::Declined, {}};
    }
    return OutcomeOf(pathBoxText, compaction::CompactAccessDatabase(pathBoxText, compaction::SortOrder::General));
}

}  // namespace shell
