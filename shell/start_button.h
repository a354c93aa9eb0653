#pragma once
// What the main window's start button does below the window toolkit, shared
// by the Qt window and the native Windows window: the emptiness check of the
// path box, the compaction of the text exactly as typed, and the one
// question the engine's refusal may raise. Each window only reads its path
// box, asks its question in its own box and shows the outcome.
#include <functional>
#include <string>

#include "compaction/engine_error.h"

namespace shell {

// The error text of an empty path box; the error display adds its ".".
inline constexpr char16_t kEmptyPathMessage[] = u"请选择要压缩的文件！";
// The success box's text (an ASCII "!", unlike the error's full-width one).
inline constexpr char16_t kSuccessMessage[] = u"压缩成功!";
// The caption of the box that tells of a repair, unlike a success's.
inline constexpr char16_t kRepairedCaption[] = u"数据库已修复";

// Blanks and control characters (code 32 or less) do not make a path.
bool IsBlankPath(const std::u16string& text);

struct StartOutcome {
    enum class Kind {
        Compacted,  // show `text` (kSuccessMessage) as a success
        Repaired,   // show `text` with the warning icon and kRepairedCaption
        Declined,   // the user said no to the General sort order: show nothing
    };
    Kind kind = Kind::Compacted;
    std::u16string text;
};

// The question's words for a refusal for want of a Chinese PRC key: the
// character, where it is indexed, and what the General sort order changes.
std::u16string GeneralSortQuestion(const compaction::UnknownPrcKeyError& refusal);

// Asks the user the question above; true compacts in the General sort order.
using GeneralSortAsker = std::function<bool(const std::u16string& question)>;

// Raises platform::Exception(kEmptyPathMessage) for a blank path box;
// otherwise compacts the database named by `pathBoxText`, untrimmed. When
// the engine refuses the Chinese PRC sort order only for a character's
// unknown key, `ask` decides whether to compact in the General one instead
// (no leaves the database unchanged). Returns normally only when it has been
// compacted or the user declined; every other failure is raised.
StartOutcome CompactFromPathBox(const std::u16string& pathBoxText, const GeneralSortAsker& ask);

}  // namespace shell
