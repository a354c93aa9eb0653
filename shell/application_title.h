#pragma once
// The application title, which captions every error box, in both windows.
namespace shell {

inline constexpr char16_t kApplicationTitle[] = u"Access数据库压缩工具";

}  // namespace shell
