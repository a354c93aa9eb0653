#pragma once
// The Windows backend of the application-wide screen cursor: each change is
// shown at once with SetCursor, so the hourglass appears even though no
// window message is processed while the engine works.
namespace platform::win {

void InstallScreenCursor();

}  // namespace platform::win
