// C stdio files opened by a UTF-16 name and their 64-bit positions, which the platforms
// spell differently.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tav::audio {

// Opens a file for reading by its UTF-16 name (Windows: as it is; elsewhere: its UTF-8
// form). Null when it cannot be opened.
std::FILE* file_open_wide(const std::u16string& name);

bool file_seek(std::FILE* f, uint64_t pos);
// The file's length in bytes (the position is left at the end), or -1.
int64_t file_length(std::FILE* f);
// A new file in the system's temporary folder for reading and writing, removed when it is
// closed (or the process ends); null when none can be made.
std::FILE* open_temp_file();

}  // namespace tav::audio
