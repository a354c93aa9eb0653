#pragma once
// What the main window's start button does below the window toolkit, shared
// by the Qt window and the native Windows window: the emptiness check of the
// path box and the compaction of the text exactly as typed. Each window only
// reads its path box and shows the success box afterwards.
#include <string>

namespace shell {

// The error text of an empty path box; the error display adds its ".".
inline constexpr char16_t kEmptyPathMessage[] = u"请选择要压缩的文件！";
// The success box's text (an ASCII "!", unlike the error's full-width one).
inline constexpr char16_t kSuccessMessage[] = u"压缩成功!";

// Blanks and control characters (code 32 or less) do not make a path.
bool IsBlankPath(const std::u16string& text);

// Raises platform::Exception(kEmptyPathMessage) for a blank path box;
// otherwise compacts the database named by `pathBoxText`, untrimmed, and
// returns normally only when it has been compacted, with the text of the
// information box: kSuccessMessage, or for a database that was damaged and
// repaired what was lost and where the original is kept.
std::u16string CompactFromPathBox(const std::u16string& pathBoxText);

}  // namespace shell
