#pragma once

#include <string_view>

namespace kv {

// Version texts a.b.c valued a * 100000 + b * 1000 + c; an empty minimum passes.
// A text with fewer than three parts or a part that is not a number values 0.
bool VersionAtLeast(std::string_view minimum, std::string_view version);
double VersionValue(std::string_view version);

}  // namespace kv
