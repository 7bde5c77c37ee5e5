#include "quorvex/base/Error.h"

#include <fmt/format.h>

#include <unordered_map>

namespace qvkm {

Error::Error(int number, std::string description, std::string helpFile, int helpContext)
    : number_(number), description_(std::move(description)), helpFile_(std::move(helpFile)),
      helpContext_(helpContext)
{
    if (description_.empty())
        description_ = standardText(number_);
}

std::string Error::standardText(int number)
{
    static const std::unordered_map<int, const char*> texts = {
        {3, "Return without a matching call"},
        {5, "Invalid procedure call or argument"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {9, "Subscript out of range"},
        {11, "Division by zero"},
        {13, "Type mismatch"},
        {52, "Bad file name or number"},
        {53, "File not found"},
        {75, "Path/file access error"},
        {76, "Path not found"},
        {91, "Object variable not set"},
        {94, "Invalid use of Null"},
        {327, "Data value named not found"},
        {343, "Object is not a member of a control array"},
        {380, "Invalid property value"},
        {383, "Property is read-only"},
        {438, "Object does not support this property or method"},
        {32755, "Cancel was selected"},
        {32767, "Configuration error"},
    };
    if (auto it = texts.find(number); it != texts.end())
        return it->second;
    return fmt::format("Application-defined or object-defined error {}", number);
}

void raise(int number, std::string description)
{
    throw Error(number, std::move(description));
}

} // namespace qvkm
