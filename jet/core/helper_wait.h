#pragma once
// A helper thread reads what its caller owns (a table's definition, the
// file opened again, a buffer). Should the caller's own share of the work
// throw, the helper must have ended before those go: this guard waits for
// the helper's future as the caller's scope ends, whatever ended it. The
// caller still takes the helper's result (and its exception) with get().
#include <future>

namespace jet {

template <class T>
class WaitForHelper {
public:
    explicit WaitForHelper(std::future<T>& helper) noexcept : helper_(helper) {}
    ~WaitForHelper() {
        if (helper_.valid()) helper_.wait();
    }
    WaitForHelper(const WaitForHelper&) = delete;
    WaitForHelper& operator=(const WaitForHelper&) = delete;

private:
    std::future<T>& helper_;
};

}  // namespace jet
