#pragma once

#include <QString>
#include <string>

#include "environment/text.h"

namespace kv {

// The core's texts are Windows-1252; Qt's are UTF-16.
inline QString ToQ(const std::string& cp1252) {
    return QString::fromStdString(Cp1252ToUtf8(cp1252));
}
inline std::string FromQ(const QString& text) {
    return Utf8ToCp1252(text.toStdString());
}

// Native paths are UTF-8.
inline QString PathToQ(const std::string& path) {
    return QString::fromStdString(path);
}
inline std::string PathFromQ(const QString& path) {
    return path.toStdString();
}

}  // namespace kv
