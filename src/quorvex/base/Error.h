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

// Every number the code raises or branches on, named once; Error::standardText holds the text
// of each. The numbers themselves are the contract (callers and stored scripts compare them).
namespace err {
// The run time's numbers.
inline constexpr int ReturnWithoutCall = 3;
inline constexpr int InvalidProcedureCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int DivisionByZero = 11;
inline constexpr int TypeMismatch = 13;
inline constexpr int BadFileName = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int PathFileAccess = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int ObjectNotSet = 91;
inline constexpr int InvalidUseOfNull = 94;
inline constexpr int DataValueNotFound = 327;
inline constexpr int NotAnArray = 343;
inline constexpr int InvalidPropertyValue = 380;
inline constexpr int InvalidArrayIndex = 381;
inline constexpr int ReadOnlyProperty = 383;
inline constexpr int MemberNotSupported = 438;
inline constexpr int CancelSelected = 32755;
inline constexpr int ConfigurationError = 32767;
// A form that is not active yet answers its active control with this or ObjectNotSet.
inline constexpr int FormNotActive = 57097;

// The database engine's numbers.
inline constexpr int EngineFailure = 3000;
inline constexpr int InvalidArgument = 3001;
inline constexpr int ObjectExists = 3010;
inline constexpr int TableNotFound = 3011;
inline constexpr int NoEditInProgress = 3020;
inline constexpr int NoCurrentRecord = 3021;
inline constexpr int DuplicateKey = 3022;
inline constexpr int DatabaseNotFound = 3024;
inline constexpr int ReadOnlyDatabase = 3027;
// The database server refused the login: the user name or password, or the user may not log in.
inline constexpr int LoginRefused = 3029;
inline constexpr int NoTransaction = 3034;
inline constexpr int ResourcesExceeded = 3035;
inline constexpr int FolderNotFound = 3044;
inline constexpr int DatabaseInUse = 3045;
inline constexpr int CannotOpenFile = 3051;
inline constexpr int InvalidFileName = 3055;
inline constexpr int UnknownNameInStatement = 3061;
inline constexpr int SelectNotExecutable = 3065;
inline constexpr int UnknownNameInCriterion = 3070;
inline constexpr int SyntaxError = 3075;
inline constexpr int CriterionSyntaxError = 3077;
inline constexpr int RecordSourceNotFound = 3078;
inline constexpr int AmbiguousField = 3079;
inline constexpr int UnknownFunction = 3085;
inline constexpr int InvalidName = 3125;
inline constexpr int UnknownInsertField = 3127;
inline constexpr int FromClauseSyntaxError = 3131;
inline constexpr int TextAfterStatement = 3142;
inline constexpr int NotABookmark = 3159;
inline constexpr int FieldTooSmall = 3163;
inline constexpr int FieldNotUpdatable = 3164;
inline constexpr int RecordDeleted = 3167;
inline constexpr int FormatNotAvailable = 3170;
inline constexpr int FieldDefinedTwice = 3191;
inline constexpr int WriteConflict = 3197;
inline constexpr int InvalidFieldSize = 3199;
inline constexpr int RelatedRecordsExist = 3200;
inline constexpr int RelatedRecordRequired = 3201;
inline constexpr int DatabaseExists = 3204;
inline constexpr int InvalidOperation = 3219;
inline constexpr int InvalidFieldType = 3259;
inline constexpr int DataLocked = 3260;
inline constexpr int NoFieldsDefined = 3264;
inline constexpr int ItemNotFound = 3265;
inline constexpr int TableInUse = 3211;
// A database server reached through ODBC: a call the server refused for a reason without a
// closer number, and a connection that failed or was lost.
inline constexpr int OdbcCallFailed = 3146;
inline constexpr int OdbcConnectionFailed = 3151;
inline constexpr int InTransaction = 3246;
inline constexpr int FieldRequired = 3314;
inline constexpr int ValidationRuleViolated = 3317;
inline constexpr int NotADatabase = 3343;
inline constexpr int AlreadyInCollection = 3367;
inline constexpr int ObjectClosed = 3420;
inline constexpr int ConversionError = 3421;
inline constexpr int RecordSourceNotDefined = 3450;
// Raised by a Table that has no database to open (its DatabaseName names none).
inline constexpr int NoDatabaseOpen = 32091;
} // namespace err

} // namespace qvkm
