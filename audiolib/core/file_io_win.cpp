#include "file_io.h"

#include <fcntl.h>
#include <io.h>

#include <windows.h>

namespace tav::audio {

bool file_seek(std::FILE* f, uint64_t pos) { return _fseeki64(f, static_cast<int64_t>(pos), SEEK_SET) == 0; }

int64_t file_length(std::FILE* f) {
  if (_fseeki64(f, 0, SEEK_END) != 0) return -1;
  return _ftelli64(f);
}

// The C library's tmpfile() makes its file in the root of the current drive, where a user
// may not write: this one goes to the user's temporary folder.
std::FILE* open_temp_file() {
  wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH || !GetTempFileNameW(folder, L"tav", 0, name)) return nullptr;
  const HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, "w+b");
  if (!f) _close(fd);
  return f;
}

}  // namespace tav::audio
