/*
 * Builds run-time errors and supplies the default message for each error number. The constructor
 * fills an empty description from standardText. standardText looks the number up in a table built
 * on first use and falls back to a generic text that contains the number. raise builds an Error
 * and throws it, so callers written as raise(err::X) get the standard message with no extra text.
 */
#include "quorvex/base/Error.h"

#include <fmt/format.h>

#include <unordered_map>

namespace qvkm {

Error::Error(int number, std::string description, std::string helpFile, int helpContext)
    : number_(number), description_(std::move(description)), helpFile_(std::move(helpFile)),
      helpContext_(helpContext)
{
    // Only an empty description is replaced, so text passed in is kept even for a number that has
    // a standard message. Error(err::TypeMismatch) gets "Type mismatch", while
    // Error(err::TypeMismatch, "Bad row") keeps "Bad row".
    if (description_.empty())
        description_ = standardText(number_);
}

std::string Error::standardText(int number)
{
    // A function-local static const, so the table is built once on the first call (C++ makes that
    // initialisation thread-safe) and then only read. Each key must be unique: when the same key
    // appears twice in an unordered_map initialiser list, only one of its texts is kept.
    static const std::unordered_map<int, const char*> texts = {
        {err::ReturnWithoutCall, "Return without a matching call"},
        {err::InvalidProcedureCall, "Invalid procedure call or argument"},
        {err::Overflow, "Overflow"},
        {err::OutOfMemory, "Out of memory"},
        {err::SubscriptOutOfRange, "Subscript out of range"},
        {err::DivisionByZero, "Division by zero"},
        {err::TypeMismatch, "Type mismatch"},
        {err::BadFileName, "Bad file name or number"},
        {err::FileNotFound, "File not found"},
        {err::PathFileAccess, "Path/file access error"},
        {err::PathNotFound, "Path not found"},
        {err::ObjectNotSet, "Object variable not set"},
        {err::InvalidUseOfNull, "Invalid use of Null"},
        {err::DataValueNotFound, "Data value named not found"},
        {err::NotAnArray, "Object is not a member of a control array"},
        {err::InvalidPropertyValue, "Invalid property value"},
        {err::InvalidArrayIndex, "Invalid property array index"},
        {err::ReadOnlyProperty, "Property is read-only"},
        {err::MemberNotSupported, "Object does not support this property or method"},
        {err::CancelSelected, "Cancel was selected"},
        {err::ConfigurationError, "Configuration error"},
        {err::FormNotActive, "The form is not active"},

        {err::EngineFailure, "The database engine failed"},
        {err::InvalidArgument, "Invalid argument"},
        {err::ObjectExists, "An object of that name exists already"},
        {err::TableNotFound, "The table was not found"},
        {err::NoEditInProgress, "Update or CancelUpdate without AddNew or Edit"},
        {err::NoCurrentRecord, "No current record"},
        {err::DuplicateKey, "Duplicate value in an index, primary key or relationship"},
        {err::DatabaseNotFound, "The database file was not found"},
        {err::ReadOnlyDatabase, "The database or object is read-only"},
        {err::NoTransaction, "Commit or rollback without BeginTrans"},
        {err::ResourcesExceeded, "The disk or the database is full"},
        {err::FolderNotFound, "Not a valid path"},
        {err::DatabaseInUse, "The database is in use by another user"},
        {err::CannotOpenFile, "The file could not be opened"},
        {err::InvalidFileName, "Not a valid file name"},
        {err::UnknownNameInStatement, "The statement names something that is no field"},
        {err::SelectNotExecutable, "A select query cannot be executed"},
        {err::UnknownNameInCriterion, "The criterion names something that is no field"},
        {err::SyntaxError, "Syntax error in the statement"},
        {err::CriterionSyntaxError, "Syntax error in the criterion"},
        {err::RecordSourceNotFound, "The input table or query was not found"},
        {err::AmbiguousField, "The field could refer to more than one table"},
        {err::UnknownFunction, "Undefined function in expression"},
        {err::InvalidName, "Not a valid name"},
        {err::UnknownInsertField, "The statement names a field the table does not have"},
        {err::FromClauseSyntaxError, "Syntax error in the FROM clause"},
        {err::TextAfterStatement, "Characters found after the end of the statement"},
        {err::NotABookmark, "Not a valid bookmark"},
        {err::FieldTooSmall, "The field is too small for the data"},
        {err::FieldNotUpdatable, "The field cannot be updated"},
        {err::RecordDeleted, "The record is deleted"},
        {err::FormatNotAvailable, "The database format is not available"},
        {3146, "The database server refused the request"},         // err::OdbcCallFailed
        {3151, "The connection to the database server failed"},    // err::OdbcConnectionFailed
        {err::LoginRefused, "The database server refused the login"},
        {err::FieldDefinedTwice, "A field cannot be defined more than once"},
        {err::WriteConflict, "Another user changed the data"},
        {err::InvalidFieldSize, "Not a valid field size"},
        {err::RelatedRecordsExist, "The record cannot be deleted: records of a related table refer to it"},
        {err::RelatedRecordRequired, "A related record is required"},
        {err::DatabaseExists, "The database exists already"},
        {err::InvalidOperation, "Invalid operation"},
        {err::InvalidFieldType, "Invalid field data type"},
        {err::DataLocked, "The data is locked by another user"},
        {err::NoFieldsDefined, "No field defined"},
        {err::ItemNotFound, "Item not found in this collection"},
        {err::TableInUse, "The table is in use by another user or process"},
        {err::InTransaction, "The operation cannot be done inside a transaction"},
        {err::FieldRequired, "The field cannot contain a Null value"},
        {err::ValidationRuleViolated, "A value is prohibited by the validation rule"},
        {err::NotADatabase, "Unrecognized database format"},
        {err::AlreadyInCollection, "An object of that name is in the collection already"},
        {err::ObjectClosed, "The object is closed or no longer set"},
        {err::ConversionError, "Data type conversion error"},
        {err::RecordSourceNotDefined, "The record source is not defined"},
        {err::NoDatabaseOpen, "No database is open"},
    };
    // Uses find instead of operator[], because operator[] cannot be called on a const map and
    // would add an entry for an unknown number.
    if (auto it = texts.find(number); it != texts.end())
        return it->second;
    // A number missing from the table, such as 12345, gives "Application-defined or object-defined
    // error 12345".
    return fmt::format("Application-defined or object-defined error {}", number);
}

void raise(int number, std::string description)
{
    // The Error is thrown by value; with the default empty description it carries
    // standardText(number).
    throw Error(number, std::move(description));
}

} // namespace qvkm
