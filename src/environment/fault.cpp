/*
 * Turns fault numbers into their classic descriptions and throws them as Fault. Raise pairs the
 * number with Description's text, so a catch site gets both.
 */
#include "environment/fault.h"

namespace kv::fault {

std::string Description(int number) {
    switch (number) {
        case kInvalidCall:
            return "Invalid procedure call or argument";
        case kOverflow:
            return "Overflow";
        case kOutOfMemory:
            return "Out of memory";
        case kSubscript:
            return "Subscript out of range";
        case kDivisionByZero:
            return "Division by zero";
        case kTypeMismatch:
            return "Type mismatch";
        case kFileNotFound:
            return "File not found";
        case kPermissionDenied:
            return "Permission denied";
        case kPathFileAccess:
            return "Path/File access error";
        case kPathNotFound:
            return "Path not found";
        // Every number without its own case, including unknown ones, gets this generic text.
        default:
            return "Application-defined or object-defined error";
    }
}

void Raise(int number) {
    // Never returns, as the header's [[noreturn]] requires.
    throw Fault(number, Description(number));
}

}  // namespace kv::fault
