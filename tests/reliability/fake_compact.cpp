// fake-compact FILE: the in-place compaction procedure of the tool, with the
// engine replaced by one that copies the source page by page into a
// destination it creates the way the real engine does (exclusively, owner
// only, synced, removed again on any failure). It lets the crash and fault
// harness exercise everything around the engine before the engine's own
// writer is there, and keeps doing so cheaply afterwards.
// Exit status: 0 compacted, 1 refused or failed (message on stderr), 2 usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "compaction/CompactAccessDatabase.h"
#include "platform/com/apartment.h"
#include "platform/com/error_info.h"
#include "platform/com/hresult.h"
#include "platform/error_text.h"
#include "platform/text/utf16.h"
#include "tests/support/fake_jet_engine.h"

namespace {

namespace com = platform::com;

constexpr size_t kPageSize = 4096;

com::HRESULT Refuse(const std::string& what, int errnoValue) {
    const std::string text = what + ": " + std::strerror(errnoValue);
    return com::ReportError(errnoValue == ENOSPC ? com::STG_E_MEDIUMFULL : com::STG_E_WRITEFAULT,
                            platform::text::FromUtf8(text), u"fake engine");
}

bool WriteAll(int fd, const uint8_t* data, size_t size, off_t offset) {
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

com::HRESULT CopyPageByPage(const test_support::CompactCall& call) {
    const std::string source = platform::text::ToUtf8(test_support::DataSource(call.source));
    const std::string destination = platform::text::ToUtf8(test_support::DataSource(call.destination));
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Refuse(source, errno);
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return Refuse(destination, err);
    }
    std::vector<uint8_t> page(kPageSize);
    off_t offset = 0;
    int err = 0;
    while (err == 0) {
        const ssize_t got = ::read(in, page.data(), page.size());
        if (got < 0) {
            if (errno != EINTR) err = errno;
            continue;
        }
        if (got == 0) break;
        if (!WriteAll(out, page.data(), static_cast<size_t>(got), offset)) err = errno;
        offset += got;
    }
    ::close(in);
    if (err == 0 && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(destination.c_str());
        return Refuse(destination, err);
    }
    return com::S_OK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fake-compact FILE\n");
        return 2;
    }
    com::CoInitialize(nullptr);
    int status = 0;
    {
        test_support::FakeJetEngine engine;
        engine.Script(CopyPageByPage);
        try {
            compaction::CompactAccessDatabase(platform::text::FromUtf8(argv[1]));
            std::printf("%s: compacted\n", argv[1]);
        } catch (...) {
            status = 1;
            std::fprintf(stderr, "%s: %s\n", argv[1],
                         platform::text::ToUtf8(platform::MessageOf(std::current_exception())).c_str());
        }
    }
    com::CoUninitialize();
    return status;
}
