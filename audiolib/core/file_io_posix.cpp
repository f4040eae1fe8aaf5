#include "file_io.h"

#include <vector>

#include <iconv.h>
#include <sys/types.h>

namespace tav::audio {

std::FILE* file_open_wide(const std::u16string& name) {
  // File names are UTF-8 here.
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  std::vector<char> in(reinterpret_cast<const char*>(name.data()),
                       reinterpret_cast<const char*>(name.data() + name.size()));
  std::vector<char> out(name.size() * 3 + 1);
  char* from = in.data();
  char* to = out.data();
  size_t from_left = in.size(), to_left = out.size() - 1;
  const size_t done = iconv(cd, &from, &from_left, &to, &to_left);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return nullptr;  // no valid UTF-16: no such name
  *to = '\0';
  return std::fopen(out.data(), "rb");
}

bool file_seek(std::FILE* f, uint64_t pos) { return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0; }

int64_t file_length(std::FILE* f) {
  if (fseeko(f, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(f));
}

std::FILE* open_temp_file() { return std::tmpfile(); }

}  // namespace tav::audio
