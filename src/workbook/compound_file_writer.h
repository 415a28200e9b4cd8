#pragma once

#include <string>

namespace kv {

// An OLE2 compound file holding one stream `stream_name` (ASCII) with the bytes
// `stream`, built in `bytes`. libgsf on Linux, the system's structured storage
// on Windows. False when it cannot be built.
bool BuildCompoundFile(const std::string& stream_name, const std::string& stream,
                       std::string& bytes);

}  // namespace kv
