// faultfs: a preloaded shim that sits between a program and the C library's
// file calls, for tests that must see what a program does when the disk
// fails it or when it is killed half-way.
//
// Only operations inside one folder count (FAULTFS_DIR: a path, or anything
// below it; descriptors are followed from the open that named such a path).
// Counted operations, by kind:
//   create  an open that creates or opens for writing
//   write   write, pwrite, writev, pwritev (bytes are summed)
//   fsync   fsync, fdatasync (also of the folder itself)
//   close   closing a descriptor opened for writing
//   rename  rename, renameat, renameat2 (either name inside the folder)
//   unlink  unlink, unlinkat
//   chmod   fchmod      chown  fchown
//
// Controls (environment):
//   FAULTFS_LOG=file          append one line per counted operation:
//                             "<seq> <kind> <bytes> <path>"
//   FAULTFS_FAIL=kind:n:errno the n-th operation of that kind (from 1) fails
//                             with errno, without doing anything
//   FAULTFS_KILL_AT=n         SIGKILL just before the n-th counted operation
//   FAULTFS_KILL_AFTER_BYTES=n  SIGKILL once exactly n bytes have been written
//                             (the write that crosses n is cut short there)
//   FAULTFS_HOLD=kind:n       before that operation, create FAULTFS_HOLD_READY
//                             and wait until FAULTFS_HOLD_RELEASE (a fifo)
//                             yields a byte
//   FAULTFS_PLANT_LINK=target after the first counted unlink succeeds, put a
//                             symbolic link to target at the unlinked name
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define MAX_TRACKED_FD 4096

enum kind { K_CREATE, K_WRITE, K_FSYNC, K_CLOSE, K_RENAME, K_UNLINK, K_CHMOD, K_CHOWN, K_COUNT };
static const char* const kind_names[K_COUNT] = {"create", "write", "fsync", "close",
                                                "rename", "unlink", "chmod", "chown"};

static struct {
    int ready;
    const char* dir;
    size_t dir_len;
    int log_fd;
    int fail_kind;
    long fail_index;
    int fail_errno;
    long kill_at;
    long long kill_after_bytes;
    int hold_kind;
    long hold_index;
    const char* plant_target;
    int planted;
    long seq;
    long per_kind[K_COUNT];
    long long bytes;
} st;

// Path of each tracked descriptor (NULL when not tracked); writable ones are
// the only ones whose writes, syncs and closes count, except folders for fsync.
static char* fd_path[MAX_TRACKED_FD];
static int fd_writable[MAX_TRACKED_FD];

#define REAL(name) real_##name
#define DECLARE_REAL(ret, name, ...)                                                 \
    static ret (*real_##name)(__VA_ARGS__);                                          \
    static void load_##name(void) {                                                  \
        if (!real_##name) *(void**)(&real_##name) = dlsym(RTLD_NEXT, #name);         \
    }

DECLARE_REAL(int, open, const char*, int, ...)
DECLARE_REAL(int, open64, const char*, int, ...)
DECLARE_REAL(int, openat, int, const char*, int, ...)
DECLARE_REAL(int, openat64, int, const char*, int, ...)
DECLARE_REAL(int, creat, const char*, mode_t)
DECLARE_REAL(ssize_t, write, int, const void*, size_t)
DECLARE_REAL(ssize_t, pwrite, int, const void*, size_t, off_t)
DECLARE_REAL(ssize_t, pwrite64, int, const void*, size_t, off_t)
DECLARE_REAL(ssize_t, writev, int, const struct iovec*, int)
DECLARE_REAL(ssize_t, pwritev, int, const struct iovec*, int, off_t)
DECLARE_REAL(int, fsync, int)
DECLARE_REAL(int, fdatasync, int)
DECLARE_REAL(int, close, int)
DECLARE_REAL(int, rename, const char*, const char*)
DECLARE_REAL(int, renameat, int, const char*, int, const char*)
DECLARE_REAL(int, renameat2, int, const char*, int, const char*, unsigned int)
DECLARE_REAL(int, unlink, const char*)
DECLARE_REAL(int, unlinkat, int, const char*, int)
DECLARE_REAL(int, fchmod, int, mode_t)
DECLARE_REAL(int, fchown, int, uid_t, gid_t)

static int kind_by_name(const char* name, size_t len) {
    for (int k = 0; k < K_COUNT; ++k)
        if (strlen(kind_names[k]) == len && strncmp(kind_names[k], name, len) == 0) return k;
    return -1;
}

// "kind:n[:errno]" into its parts; a malformed value switches the control off.
static void parse_point(const char* value, int* kind, long* index, int* err) {
    *kind = -1;
    if (!value) return;
    const char* colon = strchr(value, ':');
    if (!colon) return;
    *kind = kind_by_name(value, (size_t)(colon - value));
    char* end = NULL;
    *index = strtol(colon + 1, &end, 10);
    if (err) *err = (end && *end == ':') ? atoi(end + 1) : EIO;
}

static void init(void) {
    if (st.ready) return;
    st.ready = 1;
    load_open(); load_open64(); load_openat(); load_openat64(); load_creat();
    load_write(); load_pwrite(); load_pwrite64(); load_writev(); load_pwritev();
    load_fsync(); load_fdatasync(); load_close(); load_rename(); load_renameat();
    load_renameat2(); load_unlink(); load_unlinkat(); load_fchmod(); load_fchown();
    st.dir = getenv("FAULTFS_DIR");
    st.dir_len = st.dir ? strlen(st.dir) : 0;
    while (st.dir_len > 1 && st.dir[st.dir_len - 1] == '/') --st.dir_len;
    st.log_fd = -1;
    const char* log = getenv("FAULTFS_LOG");
    if (log) st.log_fd = REAL(open)(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    parse_point(getenv("FAULTFS_FAIL"), &st.fail_kind, &st.fail_index, &st.fail_errno);
    parse_point(getenv("FAULTFS_HOLD"), &st.hold_kind, &st.hold_index, NULL);
    const char* kill_at = getenv("FAULTFS_KILL_AT");
    st.kill_at = kill_at ? atol(kill_at) : 0;
    const char* kill_bytes = getenv("FAULTFS_KILL_AFTER_BYTES");
    st.kill_after_bytes = kill_bytes ? atoll(kill_bytes) : -1;
    st.plant_target = getenv("FAULTFS_PLANT_LINK");
}

static int inside(const char* path) {
    if (!st.dir || !path || path[0] != '/') return 0;
    return strncmp(path, st.dir, st.dir_len) == 0 && (path[st.dir_len] == '\0' || path[st.dir_len] == '/');
}

static int fd_tracked(int fd) { return fd >= 0 && fd < MAX_TRACKED_FD && fd_path[fd] != NULL; }

static void log_op(int kind, long long bytes, const char* path) {
    if (st.log_fd < 0) return;
    char line[4200];
    const int n = snprintf(line, sizeof line, "%ld %s %lld %s\n", st.seq, kind_names[kind], bytes, path ? path : "?");
    if (n > 0) REAL(write)(st.log_fd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
}

static void hold(void) {
    const char* ready = getenv("FAULTFS_HOLD_READY");
    const char* release = getenv("FAULTFS_HOLD_RELEASE");
    if (ready) {
        const int fd = REAL(open)(ready, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) REAL(close)(fd);
    }
    if (release) {
        const int fd = REAL(open)(release, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char byte;
            while (read(fd, &byte, 1) < 0 && errno == EINTR) {
            }
            REAL(close)(fd);
        }
    }
}

// Called before every counted operation; returns the errno to fail it with, or 0.
static int before(int kind, long long bytes, const char* path) {
    ++st.seq;
    ++st.per_kind[kind];
    log_op(kind, bytes, path);
    if (st.kill_at > 0 && st.seq == st.kill_at) kill(getpid(), SIGKILL);
    if (kind == st.hold_kind && st.per_kind[kind] == st.hold_index) hold();
    if (kind == st.fail_kind && st.per_kind[kind] == st.fail_index) return st.fail_errno;
    return 0;
}

static void track(int fd, const char* path, int writable) {
    if (fd < 0 || fd >= MAX_TRACKED_FD) return;
    free(fd_path[fd]);
    fd_path[fd] = strdup(path);
    fd_writable[fd] = writable;
}

static void untrack(int fd) {
    if (fd < 0 || fd >= MAX_TRACKED_FD) return;
    free(fd_path[fd]);
    fd_path[fd] = NULL;
    fd_writable[fd] = 0;
}

static int opens_for_writing(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

static int open_common(int dirfd, const char* path, int flags, mode_t mode, int use_at) {
    init();
    const int counted = (use_at ? (dirfd == AT_FDCWD || path[0] == '/') : 1) && inside(path);
    if (counted && opens_for_writing(flags)) {
        const int err = before(K_CREATE, 0, path);
        if (err) {
            errno = err;
            return -1;
        }
    }
    const int fd = use_at ? REAL(openat)(dirfd, path, flags, mode) : REAL(open)(path, flags, mode);
    if (fd >= 0) {
        if (counted) track(fd, path, opens_for_writing(flags));
        else untrack(fd);
    }
    return fd;
}

static mode_t mode_arg(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_common(AT_FDCWD, path, flags, mode, 0);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_common(AT_FDCWD, path, flags, mode, 0);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_common(dirfd, path, flags, mode, 1);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = mode_arg(flags, ap);
    va_end(ap);
    return open_common(dirfd, path, flags, mode, 1);
}

int creat(const char* path, mode_t mode) { return open_common(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode, 0); }

// Runs a write of `len` bytes through the controls; returns -1 with errno set
// when it must fail, or the number of bytes the real write may carry.
static long long write_allowance(int fd, size_t len, int* counted) {
    init();
    *counted = fd_tracked(fd) && fd_writable[fd];
    if (!*counted) return (long long)len;
    const int err = before(K_WRITE, (long long)len, fd_path[fd]);
    if (err) {
        errno = err;
        return -1;
    }
    if (st.kill_after_bytes >= 0) {
        if (st.bytes >= st.kill_after_bytes) kill(getpid(), SIGKILL);
        const long long left = st.kill_after_bytes - st.bytes;
        if ((long long)len > left) return left;
    }
    return (long long)len;
}

static ssize_t after_write(ssize_t done, int counted) {
    if (counted && done > 0) {
        st.bytes += done;
        if (st.kill_after_bytes >= 0 && st.bytes >= st.kill_after_bytes) kill(getpid(), SIGKILL);
    }
    return done;
}

ssize_t write(int fd, const void* buf, size_t len) {
    int counted;
    const long long allowed = write_allowance(fd, len, &counted);
    if (allowed < 0) return -1;
    return after_write(REAL(write)(fd, buf, (size_t)allowed), counted);
}

ssize_t pwrite(int fd, const void* buf, size_t len, off_t offset) {
    int counted;
    const long long allowed = write_allowance(fd, len, &counted);
    if (allowed < 0) return -1;
    return after_write(REAL(pwrite)(fd, buf, (size_t)allowed, offset), counted);
}

ssize_t pwrite64(int fd, const void* buf, size_t len, off_t offset) {
    int counted;
    const long long allowed = write_allowance(fd, len, &counted);
    if (allowed < 0) return -1;
    return after_write(REAL(pwrite64)(fd, buf, (size_t)allowed, offset), counted);
}

static size_t iov_total(const struct iovec* iov, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += iov[i].iov_len;
    return total;
}

// A vector write that must be cut short is done as one plain write of its
// first part, which the caller sees as an ordinary short write.
static ssize_t vector_write(int fd, const struct iovec* iov, int count, off_t offset, int positioned) {
    int counted;
    const size_t total = iov_total(iov, count);
    const long long allowed = write_allowance(fd, total, &counted);
    if (allowed < 0) return -1;
    if ((size_t)allowed < total) {
        size_t first = iov[0].iov_len < (size_t)allowed ? iov[0].iov_len : (size_t)allowed;
        const ssize_t done = positioned ? REAL(pwrite)(fd, iov[0].iov_base, first, offset)
                                        : REAL(write)(fd, iov[0].iov_base, first);
        return after_write(done, counted);
    }
    const ssize_t done = positioned ? REAL(pwritev)(fd, iov, count, offset) : REAL(writev)(fd, iov, count);
    return after_write(done, counted);
}

ssize_t writev(int fd, const struct iovec* iov, int count) { return vector_write(fd, iov, count, 0, 0); }
ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t offset) {
    return vector_write(fd, iov, count, offset, 1);
}

static int sync_common(int fd, int data_only) {
    init();
    if (fd_tracked(fd)) {
        const int err = before(K_FSYNC, 0, fd_path[fd]);
        if (err) {
            errno = err;
            return -1;
        }
    }
    return data_only ? REAL(fdatasync)(fd) : REAL(fsync)(fd);
}

int fsync(int fd) { return sync_common(fd, 0); }
int fdatasync(int fd) { return sync_common(fd, 1); }

int close(int fd) {
    init();
    if (fd_tracked(fd) && fd_writable[fd]) {
        const int err = before(K_CLOSE, 0, fd_path[fd]);
        untrack(fd);
        if (err) {
            // The descriptor is gone either way, as after a real late error.
            REAL(close)(fd);
            errno = err;
            return -1;
        }
    } else {
        untrack(fd);
    }
    return REAL(close)(fd);
}

static int rename_counted(const char* from, const char* to) {
    if (!inside(from) && !inside(to)) return 0;
    const int err = before(K_RENAME, 0, to);
    if (err) errno = err;
    return err;
}

int rename(const char* from, const char* to) {
    init();
    if (rename_counted(from, to)) return -1;
    return REAL(rename)(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
    init();
    if (rename_counted(from, to)) return -1;
    return REAL(renameat)(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned int flags) {
    init();
    if (rename_counted(from, to)) return -1;
    return REAL(renameat2)(fromfd, from, tofd, to, flags);
}

static void plant(const char* path) {
    if (!st.plant_target || st.planted) return;
    st.planted = 1;
    if (symlink(st.plant_target, path) != 0) st.planted = 0;
}

static int unlink_common(int dirfd, const char* path, int flags, int use_at) {
    init();
    const int counted = inside(path);
    if (counted) {
        const int err = before(K_UNLINK, 0, path);
        if (err) {
            errno = err;
            return -1;
        }
    }
    const int result = use_at ? REAL(unlinkat)(dirfd, path, flags) : REAL(unlink)(path);
    if (result == 0 && counted && !(flags & AT_REMOVEDIR)) plant(path);
    return result;
}

int unlink(const char* path) { return unlink_common(AT_FDCWD, path, 0, 0); }
int unlinkat(int dirfd, const char* path, int flags) { return unlink_common(dirfd, path, flags, 1); }

int fchmod(int fd, mode_t mode) {
    init();
    if (fd_tracked(fd)) {
        const int err = before(K_CHMOD, 0, fd_path[fd]);
        if (err) {
            errno = err;
            return -1;
        }
    }
    return REAL(fchmod)(fd, mode);
}

int fchown(int fd, uid_t uid, gid_t gid) {
    init();
    if (fd_tracked(fd)) {
        const int err = before(K_CHOWN, 0, fd_path[fd]);
        if (err) {
            errno = err;
            return -1;
        }
    }
    return REAL(fchown)(fd, uid, gid);
}
