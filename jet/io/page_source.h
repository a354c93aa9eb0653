#pragma once
// Page-level access to a database file: the lowest layer of the engine.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace jet {

using PageNumber = uint32_t;

// Gives whole pages by number. Pages come back decoded (page encryption
// already removed). Implementations check the number against the file's page
// count and raise jet::Error(ErrorKind::Damaged, ...) for a page that is not
// there.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual size_t PageSize() const noexcept = 0;
    virtual PageNumber PageCount() const noexcept = 0;
    // The span stays valid until the next call to Page() on this source.
    virtual std::span<const uint8_t> Page(PageNumber number) = 0;
    // The file's name as shown to the user in error messages (may be empty).
    virtual std::string DisplayName() const { return {}; }
};

}  // namespace jet
