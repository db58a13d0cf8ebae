// An output file written a whole line at a time: what a run leaves behind
// when it is cut short (a full disk, a kill) ends on a whole line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

class LineFile {
 public:
  LineFile() = default;
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // Creates or empties the file. `buffered`: lines are gathered into pieces
  // of up to kBuffer bytes before they are written (a trace); otherwise each
  // Add is written at once (a record, which a kill must not cut short).
  bool Open(const std::string& path, bool buffered, std::string& error);
  // Adds whole lines (`text` ends with a newline). A write that fails takes
  // the file back to its last whole line; the file is then closed and every
  // later call fails with the same error.
  bool Add(std::string_view text, std::string& error);
  bool Flush(std::string& error);
  // Writes what is left and closes the file.
  bool Close(std::string& error);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  static constexpr size_t kBuffer = 64 * 1024;

 private:
  bool Write(std::string_view text);
  bool Failed(std::string& error, int reason);

  int fd_ = -1;
  bool buffered_ = false;
  std::string path_;
  std::string pending_;
  uint64_t whole_ = 0;  // bytes in the file, all whole lines
  std::string error_;   // the first failure; the file is closed after it
};

// Writes the whole of `bytes` to `path` in place of what was there. Errors
// are "PATH: cannot write: REASON".
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace zv
