/*
 * POSIX files reach 64-bit positions through fseeko and ftello over off_t, and the temporary file
 * is the C library's tmpfile().
 */
#include "file_io.h"

#include <sys/types.h>

namespace tav::audio {

bool file_seek(std::FILE* f, uint64_t pos) { return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0; }

int64_t file_length(std::FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(f));
}

std::FILE* open_temp_file() { return std::tmpfile(); }

}  // namespace tav::audio
