// The engine's services elsewhere: no plug-in library loads (tests install
// their own loader), the add-on folder is listed through the standard
// library, 8-bit texts are UTF-8 already (UTF-16 comes from iconv), and no
// window messages are sent.
#include <filesystem>
#include <vector>

#include <iconv.h>

#include "engine_platform.h"
#include "tav/engine/sent_messages.h"

namespace tav::engine {

namespace {

class TNoLibraryLoader final : public tav::TLibraryLoader {
 public:
  void* Load(const std::string&, std::string& error) override {
    error = "plug-in libraries are not loaded in this build";
    return nullptr;
  }
  void* FindEntry(void*, const char*) override { return nullptr; }
  void Free(void*) override {}
};

}  // namespace

tav::TLibraryLoader& DefaultDspLibraryLoader() {
  static TNoLibraryLoader loader;
  return loader;
}

std::vector<std::string> ListAddOnCandidates(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string CodePageToUtf8(std::string_view text) { return std::string(text); }

std::u16string Utf8ToUtf16(std::string_view text) {
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::vector<char> in(text.begin(), text.end());
  std::u16string out(text.size() + 1, u'\0');
  char* from = in.data();
  char* to = reinterpret_cast<char*>(out.data());
  size_t fromLeft = in.size(), toLeft = out.size() * sizeof(char16_t);
  const size_t done = iconv(cd, &from, &fromLeft, &to, &toLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return {};  // not UTF-8
  out.resize(out.size() - toLeft / sizeof(char16_t));
  return out;
}

void DeliverSentMessages() {}

}  // namespace tav::engine
