#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace kv {

// A run-time fault inside an operation: a number and the classic description.
// Thrown inside a module only; each public operation catches it where the
// failure is reported.
class Fault : public std::runtime_error {
  public:
    Fault(int number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    int number() const { return number_; }
    std::string description() const { return what(); }

  private:
    int number_;
};

namespace fault {
inline constexpr int kInvalidCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscript = 9;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kFileNotFound = 53;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;

// The platform's description of a fault number.
std::string Description(int number);
[[noreturn]] void Raise(int number);
}  // namespace fault

// v[index], or the "Subscript out of range" fault: an index past the array is
// the platform's fault, never a write past it.
template <typename Vector>
auto& At(Vector& v, long long index) {
    if (index < 0 || static_cast<unsigned long long>(index) >= v.size())
        fault::Raise(fault::kSubscript);
    return v[static_cast<std::size_t>(index)];
}

}  // namespace kv
