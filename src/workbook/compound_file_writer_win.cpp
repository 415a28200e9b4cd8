/*
 * Builds the compound file on Windows through structured storage. COM is set up for the calling
 * thread and a unique scratch file is named in the temporary folder. A docfile with one stream is
 * written and committed there, read back into bytes, and the scratch file is deleted whether or
 * not the steps succeeded.
 */
#include <windows.h>
// after windows.h
#include <objbase.h>

#include <string>

#include "environment/atomic_file.h"
#include "environment/paths.h"
#include "environment/win32.h"
#include "workbook/compound_file_writer.h"

// Windows: the system's structured storage writes the compound file into a
// scratch file in the temporary folder, which is read back and removed.

namespace kv {

namespace {

// COM for this thread while the file is built; left as it was found.
class ComScope {
  public:
    ComScope() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope() {
        // CoUninitialize only balances a successful CoInitializeEx, which includes S_FALSE when
        // COM was already set up on this thread; a failed call, such as one in another apartment
        // mode, is left alone.
        if (SUCCEEDED(result_))
            ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

  private:
    HRESULT result_;
};

std::wstring ScratchFile() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t file[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH, folder);
    // n > MAX_PATH means the buffer was too small; GetTempFileNameW with 0 creates the empty file,
    // which STGM_CREATE then replaces.
    if (n == 0 || n > MAX_PATH || ::GetTempFileNameW(folder, L"kvw", 0, file) == 0)
        return {};
    return file;
}

bool WriteStorage(const std::wstring& path, const std::string& stream_name,
                  const std::string& stream) {
    IStorage* storage = nullptr;
    HRESULT hr = ::StgCreateStorageEx(
        path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DIRECT,
        STGFMT_DOCFILE, 0, nullptr, nullptr, IID_IStorage, reinterpret_cast<void**>(&storage));
    if (FAILED(hr) || storage == nullptr)
        return false;
    IStream* out = nullptr;
    const std::wstring name = Utf8ToWide(stream_name);
    hr = storage->CreateStream(name.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                               &out);
    bool ok = SUCCEEDED(hr) && out != nullptr;
    std::size_t done = 0;
    while (ok && done < stream.size()) {
        const std::size_t left = stream.size() - done;
        // Write takes a ULONG count, so chunks are capped at 1 GiB; a zero written count stops the
        // loop instead of spinning.
        const ULONG chunk = left > (1u << 30) ? (1u << 30) : static_cast<ULONG>(left);
        ULONG written = 0;
        ok = SUCCEEDED(out->Write(stream.data() + done, chunk, &written)) && written > 0;
        done += written;
    }
    if (out != nullptr)
        out->Release();
    ok = ok && SUCCEEDED(storage->Commit(STGC_DEFAULT));
    storage->Release();
    return ok;
}

}  // namespace

bool BuildCompoundFile(const std::string& stream_name, const std::string& stream,
                       std::string& bytes) {
    bytes.clear();
    ComScope com;
    const std::wstring scratch = ScratchFile();
    if (scratch.empty())
        return false;
    const bool ok = WriteStorage(scratch, stream_name, stream) &&
                    ReadWholeFile(FromSystemPath(SystemPath(scratch)), bytes);
    ::DeleteFileW(scratch.c_str());
    if (!ok)
        bytes.clear();
    return ok;
}

}  // namespace kv
