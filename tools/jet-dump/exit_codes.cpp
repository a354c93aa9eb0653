/*
 * Turns an engine error kind into the two things a user of the tool sees: a process exit status
 * and a printable name. Both functions are switches without a default label, so a compiler that
 * warns about unhandled enumerators can point at a kind added later. The returns after the
 * switches catch values outside the lists.
 */
#include "tools/jet-dump/exit_codes.h"

namespace jetdump {

int ExitCodeFor(jet::ErrorKind kind) {
    switch (kind) {
        case jet::ErrorKind::Io: return 3;
        case jet::ErrorKind::NotJet: return 4;
        case jet::ErrorKind::AceFormat: return 5;
        case jet::ErrorKind::Password: return 6;
        case jet::ErrorKind::Damaged: return 7;
        case jet::ErrorKind::Unsupported: return 8;
        // These kinds share status 9 with unlisted values, so only KindName's text tells them
        // apart.
        case jet::ErrorKind::InUse:
        case jet::ErrorKind::Exists:
        case jet::ErrorKind::DiskFull:
        case jet::ErrorKind::UnknownSortKey:
        case jet::ErrorKind::InvalidArgument: break;
    }
    return 9;
}

const char* KindName(jet::ErrorKind kind) {
    switch (kind) {
        case jet::ErrorKind::Io: return "Io";
        case jet::ErrorKind::NotJet: return "NotJet";
        case jet::ErrorKind::AceFormat: return "AceFormat";
        case jet::ErrorKind::Password: return "Password";
        case jet::ErrorKind::Damaged: return "Damaged";
        case jet::ErrorKind::Unsupported: return "Unsupported";
        case jet::ErrorKind::InUse: return "InUse";
        case jet::ErrorKind::Exists: return "Exists";
        case jet::ErrorKind::DiskFull: return "DiskFull";
        case jet::ErrorKind::UnknownSortKey: return "UnknownSortKey";
        case jet::ErrorKind::InvalidArgument: return "InvalidArgument";
    }
    return "Unknown";
}

}  // namespace jetdump
