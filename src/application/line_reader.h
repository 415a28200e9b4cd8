#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// An application file is a few kilobytes; anything near these sizes is damaged or
// not an application file, and is refused before it can exhaust memory.
inline constexpr std::uint64_t kMaxTextFileBytes = std::uint64_t{64} << 20;
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// Reads a text file line by line. CR LF, a lone CR and a lone LF each end a line;
// a last line without a line break still counts. Only regular files open, so a
// folder, a pipe or a device in the file's place is refused instead of read.
class LineReader {
  public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False when the file cannot be opened; *fault_number then holds the classic
    // fault number (53 missing, 70 no permission, 75 not a regular file, 76 bad folder).
    bool Open(const std::string& path, int* fault_number = nullptr);
    // The next line without its line break; false at the end of the file. A read
    // error is the fault "Path/File access error"; a line longer than kMaxLineBytes
    // or a file longer than kMaxTextFileBytes is the fault "Out of memory"
    // (kv::Fault).
    bool Next(std::string& line);
    void Close();

  private:
    bool Fill();

    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::uint64_t read_ = 0;  // bytes read so far
};

// The classic fault number for an errno value of a failed open.
int FaultNumberForErrno(int error);

}  // namespace kv
