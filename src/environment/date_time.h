#pragma once

#include <optional>
#include <string_view>

namespace kv {

// A local date and time, as header line 2 of the output shows it.
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// The machine's local time now.
DateTime LocalNow();
// The time a build records: SOURCE_DATE_EPOCH as UTC when it holds a whole
// number of seconds since 1970 (a reproducible build), else the local time now.
DateTime BuildTimeNow();
// `epoch` (seconds since 1970, decimal digits only) as UTC; nullopt when it is
// not such a number or out of range.
std::optional<DateTime> DateTimeFromEpoch(std::string_view epoch);

}  // namespace kv
