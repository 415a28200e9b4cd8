/*
 * Table tests for valuing and comparing versions; each failure prints the text of its row.
 */
#include "environment/version.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// Blanks around a part are accepted and a fourth part is ignored. Too few parts, an empty part,
// letters or an exponent make the value 0.
TEST(VersionValue, ValuesThreeParts) {
    struct Case {
        const char* version;
        double value;
    } cases[] = {
        {"2.2.270", 202270},
        {"3.0.000", 300000},
        {"3.0.0", 300000},
        {"1.2.3.4", 102003},
        {" 2 . 2 . 5 ", 202005},
        {"2.2", 0},
        {"2", 0},
        {"", 0},
        {"2.x.0", 0},
        {"2..0", 0},
        {"a.b.c", 0},
        {"2.2.1e3", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(VersionValue(c.version), c.value) << c.version;
}

// A minimum that values 0 ("2", "x.y.z") is met by any version. A version that values 0 ("1.0",
// "junk") fails every minimum that values above 0.
TEST(VersionAtLeast, ComparesValues) {
    struct Case {
        const char* minimum;
        const char* version;
        bool result;
    } cases[] = {
        {"2.2.100", "2.2.270", true}, {"2.3.0", "2.2.270", false},
        {"", "anything", true},       {"", "", true},
        {"2", "1.0.0", true},         {"3.0.000", "3.0.000", true},
        {"3.0.1", "3.0.000", false},  {"2.9.999", "3.0.000", true},
        {"1.0.0", "1.0", false},      {"1.0.0", "junk", false},
        {"x.y.z", "1.0.0", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionAtLeast(c.minimum, c.version), c.result)
            << c.minimum << " <= " << c.version;
    }
}

}  // namespace
}  // namespace kv
