#include <cerrno>

#include "platform/com/hresult.h"

namespace platform::com {

HRESULT HresultFromErrno(int errnoValue) {
    switch (errnoValue) {
        case 0: return S_OK;
        case ENOENT: return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        case ENOTDIR: return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        case EACCES:
        case EPERM:
        case EISDIR: return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        case EROFS: return HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT);
        case EBUSY:
        case ETXTBSY: return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
        case EAGAIN: return HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION);
        case ENOSPC:
        case EDQUOT: return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        case EEXIST: return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
        case ENAMETOOLONG: return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        case EINVAL: return HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
        case ENOMEM: return E_OUTOFMEMORY;
        case EIO: return HRESULT_FROM_WIN32(ERROR_IO_DEVICE);
        case ELOOP: return HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME);
        case EXDEV: return HRESULT_FROM_WIN32(ERROR_NOT_SAME_DEVICE);
        case EMFILE:
        case ENFILE: return HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES);
        default: return E_FAIL;
    }
}

}  // namespace platform::com
