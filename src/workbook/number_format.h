#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// A number in general format: integers without decimals, otherwise up to 15
// significant digits in the shortest form, "." as decimal point, exponent form
// when the decimal exponent is below -4 or above 14 (1E-05, 1.5E+15). Negative
// zero and values that are not finite give "0".
std::string GeneralNumberText(double value);
// The same into `out`, reusing its storage.
void AssignGeneralNumberText(double value, std::string& out);

// A date serial number (days since 1899-12-30, with the 1900 leap-year quirk of
// spreadsheets below serial 61) in one fixed form, whatever the machine's locale:
//   a whole day          "DD.MM.YYYY"           (31.12.2020)
//   a day and a time     "DD.MM.YYYY hh:mm:ss"  (31.12.2020 14:30:00)
//   a time alone (0 <= serial < 1)  "hh:mm:ss"
// Times are rounded to the nearest second. A serial outside 0 .. 2958465 (the
// years 1900 to 9999) is written as a general number.
std::string DateText(double serial);

// Days from 1899-12-30 of a civil date (proleptic Gregorian), for readers that
// get dates as text.
long DaysFromCivil(long year, unsigned month, unsigned day);

// Whether a number format's code ("dd/mm/yyyy", "[h]:mm", "0.00") shows a date
// or a time: more letters of days, months, years, hours or seconds than digit
// placeholders in its first section, outside quotes, escapes and [colours].
bool IsDateFormatText(std::string_view code);
// Whether a built-in number format of the Excel files (14 to 22, 27 to 36, 45
// to 47, 50 to 58) shows a date or a time.
bool IsBuiltInDateFormat(int index);
// An ISO date ("2020-12-31", "2020-12-31T14:30:00.5") as a serial day number,
// or nullopt for another text.
std::optional<double> ParseIsoDate(std::string_view text);

}  // namespace kv
