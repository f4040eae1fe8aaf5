/*
 * Shows the system open, save and folder-picker dialogs and copies the user's choice back into the
 * caller's fields or string. TOpenDialog and TSaveDialog share Run, which fills an OPENFILENAMEW
 * from the object's fields, runs the dialog and splits the returned buffer into Files.
 * SelectDirectory runs the shell folder browser, preselecting the directory passed in.
 */
#include "toolkit/win32/dialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include "toolkit/core/file_filter.h"

namespace tav {

bool TOpenDialog::Execute() { return Run(false); }

bool TOpenDialog::Run(bool save) {
  // wchar_t is 16 bits on Windows, so these element-wise copies between wstring and u16string lose
  // nothing. The converted strings must outlive the dialog call because ofn points into them.
  const std::u16string filter16 = DialogFilterFromText(std::u16string(Filter.begin(), Filter.end()));
  const std::wstring filter(filter16.begin(), filter16.end());
  const std::u16string ext16 = NormalisedDefaultExtension(std::u16string(DefaultExt.begin(), DefaultExt.end()));
  const std::wstring ext(ext16.begin(), ext16.end());
  std::vector<wchar_t> buffer(64 * 1024, L'\0');
  // Copying at most size minus 2 characters leaves at least two trailing NULs in the zeroed
  // buffer, which the dialog reads as the end of the initial name.
  FileName.copy(buffer.data(), std::min(FileName.size(), buffer.size() - 2));

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = Owner ? Owner : GetActiveWindow();
  ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = FilterIndex;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  // OFN_EXPLORER is what makes a multi-selection come back NUL-separated, the layout parsed below.
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING;
  if (Options & ofAllowMultiSelect) ofn.Flags |= OFN_ALLOWMULTISELECT;
  if (Options & ofFileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
  if (Options & ofPathMustExist) ofn.Flags |= OFN_PATHMUSTEXIST;
  if (Options & ofOverwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
  if (Options & ofHideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
  if (Options & ofNoChangeDir) ofn.Flags |= OFN_NOCHANGEDIR;
  if (Options & ofNoTestFileCreate) ofn.Flags |= OFN_NOTESTFILECREATE;
  if (Options & ofDontAddToRecent) ofn.Flags |= OFN_DONTADDTORECENT;

  const BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  // CommDlgExtendedError gives 0 when the user cancelled, so a nonzero DialogError means the
  // dialog itself failed.
  DialogError = ok ? 0 : CommDlgExtendedError();
  if (!ok) return false;
  FilterIndex = static_cast<int>(ofn.nFilterIndex);
  Files.clear();
  // With several files: the folder, then each name, NUL-separated.
  const std::wstring first(buffer.data());
  // p points just past the first string's NUL. For a single file the next character is the closing
  // NUL, so the loop below is skipped.
  const wchar_t* p = buffer.data() + first.size() + 1;
  if ((Options & ofAllowMultiSelect) && *p) {
    std::wstring dir = first;
    // A root such as "C:\" already ends in a backslash. Example: "C:\docs\0a.txt\0b.txt\0\0" gives
    // C:\docs\a.txt and C:\docs\b.txt.
    if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
    while (*p) {
      std::wstring name(p);
      Files.push_back(dir + name);
      p += name.size() + 1;
    }
  } else {
    Files.push_back(first);
  }
  // Success always leaves at least one entry, so front() is valid.
  FileName = Files.front();
  return true;
}

namespace {
int CALLBACK BrowseCallback(HWND h, UINT msg, LPARAM, LPARAM data) {
  // data is the caller's directory string. Only a nonempty one is selected once the browser is
  // ready.
  if (msg == BFFM_INITIALIZED && data && *reinterpret_cast<const wchar_t*>(data))
    SendMessageW(h, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}
}  // namespace

bool SelectDirectory(std::wstring_view caption, std::wstring& directory, HWND owner) {
  const std::wstring title(caption);
  wchar_t path[MAX_PATH] = {};
  BROWSEINFOW bi{};
  bi.hwndOwner = owner ? owner : GetActiveWindow();
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  bi.lParam = reinterpret_cast<LPARAM>(directory.c_str());
  bi.lpfn = BrowseCallback;
  // a thread already in another apartment keeps it: only a successful call is undone
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Returns null when the user cancels.
  PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&bi);
  bool ok = false;
  if (list) {
    // BIF_RETURNONLYFSDIRS restricts the choice to file-system folders. The call still fails if no
    // path exists, and then ok stays false.
    ok = SHGetPathFromIDListW(list, path) != FALSE;
    // The browser allocates the item list with the COM allocator, so it is freed here whether or
    // not a path was found.
    CoTaskMemFree(list);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  // directory is left untouched on cancel or failure.
  if (ok) directory = path;
  return ok;
}

}  // namespace tav
