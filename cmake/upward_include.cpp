// Built only by the layering test, which expects it to fail: a file that links
// only the environment folder may not see the compiler's headers.
#include "compiler/compile_view.h"
