#pragma once
// Error objects of the tool. Failures are raised as exceptions and never
// returned as codes; the one place that shows them is the top-level error
// display of the shell.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// A plain error: only a message, in UTF-16 like every text of the tool.
class Exception : public std::exception {
public:
    explicit Exception(std::u16string message) : message_(std::move(message)) {}
    const std::u16string& Message() const noexcept { return message_; }
    // UTF-8 form for std::exception users (logs of tests, gtest output).
    const char* what() const noexcept override;

private:
    std::u16string message_;
    mutable std::string utf8_;
};

// An error that also carries the COM result code that caused it.
class EOleException : public Exception {
public:
    EOleException(std::u16string message, int32_t errorCode)
        : Exception(std::move(message)), errorCode_(errorCode) {}
    int32_t ErrorCode() const noexcept { return errorCode_; }

private:
    int32_t errorCode_;
};

}  // namespace platform
