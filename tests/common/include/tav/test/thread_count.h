// How many threads this process runs now: tests check that a free or a failed call leaves
// none of its own behind.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <filesystem>
#endif

namespace tav::test {

inline int ThreadCount() {
#ifdef _WIN32
  const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 e{};
  e.dwSize = sizeof e;
  int n = 0;
  for (BOOL more = Thread32First(snap, &e); more; more = Thread32Next(snap, &e))
    n += e.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
  CloseHandle(snap);
  return n;
#else
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.exists() ? 1 : 0;
  return n;
#endif
}

}  // namespace tav::test
