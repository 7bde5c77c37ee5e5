#pragma once
// Run-time errors: a number, a description and a help reference, thrown as a C++ exception.
// The numbers are part of the contract between the controls (they branch on 438, 91, 3265 ...),
// so code that catches an Error looks at number() rather than at the text.
#include <stdexcept>
#include <string>

namespace qvkm {

class Error : public std::exception {
public:
    // An empty description takes the standard text of the number (standardText).
    explicit Error(int number, std::string description = {}, std::string helpFile = {},
                   int helpContext = 0);

    int number() const noexcept { return number_; }
    const std::string& description() const noexcept { return description_; }
    const std::string& helpFile() const noexcept { return helpFile_; }
    int helpContext() const noexcept { return helpContext_; }

    void setDescription(std::string text) { description_ = std::move(text); }
    void setHelp(std::string file, int context)
    {
        helpFile_ = std::move(file);
        helpContext_ = context;
    }

    const char* what() const noexcept override { return description_.c_str(); }

    // Set once the error has been shown to the user, so that a caller further up that catches
    // it does not show it a second time.
    bool reported() const noexcept { return reported_; }
    void markReported() noexcept { reported_ = true; }

    // The standard message of an error number, in our own words; a generic text for a number
    // we have no text for.
    static std::string standardText(int number);

private:
    int number_;
    std::string description_;
    std::string helpFile_;
    int helpContext_;
    bool reported_ = false;
};

[[noreturn]] void raise(int number, std::string description = {});

// Frequently raised numbers, named so that call sites read as what they mean.
namespace err {
inline constexpr int InvalidProcedureCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int TypeMismatch = 13;
inline constexpr int ObjectNotSet = 91;
inline constexpr int InvalidUseOfNull = 94;
inline constexpr int DataValueNotFound = 327;
inline constexpr int NotAnArray = 343;
inline constexpr int InvalidPropertyValue = 380;
inline constexpr int MemberNotSupported = 438;
inline constexpr int RecordReadOnly = 3027;
inline constexpr int RecordDeleted = 3167;
inline constexpr int WriteConflict = 3197;
inline constexpr int DataLocked = 3260;
inline constexpr int CancelSelected = 32755;
inline constexpr int ConfigurationError = 32767;
} // namespace err

} // namespace qvkm
