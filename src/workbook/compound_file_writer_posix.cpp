/*
 * Builds the compound file with libgsf into a memory sink: an MSOLE outfile on the sink and one
 * child stream written in a single call. The child, the outfile and then the sink are closed in
 * that order. Each failure is folded into ok without skipping later closes or unrefs, and the
 * sink's bytes are copied out only when every step succeeded.
 */
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>

#include "workbook/compound_file_writer.h"

namespace kv {

bool BuildCompoundFile(const std::string& stream_name, const std::string& stream,
                       std::string& bytes) {
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* ole = sink ? gsf_outfile_msole_new(sink) : nullptr;
    GsfOutput* child = ole ? gsf_outfile_new_child(ole, stream_name.c_str(), FALSE) : nullptr;
    bool ok = child != nullptr;
    if (ok) {
        ok = gsf_output_write(child, stream.size(),
                              reinterpret_cast<const guint8*>(stream.data())) != FALSE;
    }
    if (child) {
        ok = gsf_output_close(child) != FALSE && ok;
        g_object_unref(child);
    }
    if (ole) {
        ok = gsf_output_close(GSF_OUTPUT(ole)) != FALSE && ok;
        g_object_unref(ole);
    }
    if (sink) {
        if (!gsf_output_is_closed(sink))
            ok = gsf_output_close(sink) != FALSE && ok;
        if (ok) {
            const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
            const gsf_off_t size = gsf_output_size(sink);
            // An empty result counts as failure.
            if (data && size > 0) {
                bytes.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
            } else {
                ok = false;
            }
        }
        g_object_unref(sink);
    }
    if (!ok)
        bytes.clear();
    return ok;
}

}  // namespace kv
