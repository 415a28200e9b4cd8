/*
 * Produces DateTime values from the clock or from a decimal epoch string. BuildTimeNow prefers
 * SOURCE_DATE_EPOCH, read as UTC through DateTimeFromEpoch, and falls back to LocalNow when the
 * variable is unset or rejected.
 */
#include "environment/date_time.h"

#include <cstdlib>
#include <ctime>

namespace kv {

DateTime LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // std::tm counts years from 1900 and months from 0, so both are shifted to calendar values.
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::optional<DateTime> DateTimeFromEpoch(std::string_view epoch) {
    // At most 12 digits keeps the accumulated value within long long; for example "86400" becomes
    // 1970-01-02 00:00:00.
    if (epoch.empty() || epoch.size() > 12)
        return std::nullopt;
    long long seconds = 0;
    for (char c : epoch) {
        if (c < '0' || c > '9')
            return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
#if defined(_WIN32)
    if (gmtime_s(&utc, &t) != 0)
        return std::nullopt;
#else
    if (gmtime_r(&t, &utc) == nullptr)
        return std::nullopt;
#endif
    if (utc.tm_year + 1900 > 9999)  // the header has four digits for the year
        return std::nullopt;
    return DateTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                    utc.tm_hour,        utc.tm_min,     utc.tm_sec};
}

DateTime BuildTimeNow() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        if (auto t = DateTimeFromEpoch(epoch))
            return *t;
    }
    return LocalNow();
}

}  // namespace kv
