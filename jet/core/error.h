#pragma once
// Errors raised by the engine. Each carries a kind (so callers and tests can
// tell causes apart) and a message for the user, in Simplified Chinese UTF-8,
// that names the file, object and page involved where known. Messages carry
// no final full stop: the tool's error display adds one.
#include <stdexcept>
#include <string>

namespace jet {

enum class ErrorKind {
    Io,              // the operating system refused a read or write
    NotJet,          // not a Jet database at all
    AceFormat,       // Access 2007+ (ACE) file: recognised, not supported
    Password,        // a database password is set
    Damaged,         // structure inconsistent: bad page, length, offset, chain
    Unsupported,     // valid Jet, but a feature the engine does not handle
    InUse,           // another program holds the database
    Exists,          // the destination already exists
    DiskFull,        // no space left while writing
    UnknownSortKey,  // a character whose exact index key is not known
    InvalidArgument, // a malformed request (connection string, option)
};

// What an UnknownSortKey error is about, as data for callers that act on it
// (offer another sort order) rather than show its message: the character,
// and the table and index whose key needed it once a layer above the keyer
// has said so (empty until then; names in UTF-8).
struct SortKeyFacts {
    char16_t character = 0;
    std::string table;
    std::string index;
};

class Error : public std::runtime_error {
public:
    // A Damaged error in the one form every layer words it,
    // "数据库“file”已损坏：what", with `what` also kept apart for a caller
    // that names the file in its own way.
    static Error Damage(const std::string& file, const std::string& what) {
        Error error(ErrorKind::Damaged, "数据库“" + file + "”已损坏：" + what);
        error.damage_ = what;
        return error;
    }

    Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Error(ErrorKind kind, const std::string& message, SortKeyFacts facts)
        : std::runtime_error(message), kind_(kind), sortKey_(std::move(facts)) {}
    ErrorKind Kind() const noexcept { return kind_; }
    const SortKeyFacts& SortKey() const noexcept { return sortKey_; }
    // For an error made by Damage: what is damaged, without the file; empty otherwise.
    const std::string& DamageDetail() const noexcept { return damage_; }

private:
    ErrorKind kind_;
    SortKeyFacts sortKey_;
    std::string damage_;
};

// Whether a read failed on what the file holds, rather than on the machine
// (I/O, disk full) or on the request: structure that does not hold together
// (Damaged) or a feature this engine does not take (Unsupported). The check,
// the salvage and repair read on past exactly these failures and let every
// other one end the operation.
inline bool IsDamage(const Error& e) noexcept {
    return e.Kind() == ErrorKind::Damaged || e.Kind() == ErrorKind::Unsupported;
}

}  // namespace jet
