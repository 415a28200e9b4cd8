#pragma once

#include <QPixmap>

namespace kv {

// The maker's logo, drawn so that the program needs no image files.
QPixmap TarvelLogo(int height);

}  // namespace kv
