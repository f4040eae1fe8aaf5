/*
 * Implements the library's C entry points over one global TFakeBass record. Each call appends a
 * "Name arg ..." line to the log, hands out handles from a counter, and answers from switches and
 * tables the test set beforehand. Creation calls accept only names listed in the record; otherwise
 * they return 0 and set errorCode to failCode. Tests call Reset, fill the record, drive the
 * engine, then read the log back through Calls.
 */
#include "fake_bass.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace fake {

TFakeBass Bass;

// Assigns a default-constructed record, so handles restart at 100 and every log, table and switch
// is emptied.
void Reset() { Bass = TFakeBass{}; }

std::vector<std::string> Calls(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& line : Bass.log)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

namespace {
template <class... A>
void Log(const char* name, const A&... args) {
  std::ostringstream line;
  line << name;
  ((line << ' ' << args), ...);
  Bass.log.push_back(line.str());
}
// Successful creations take consecutive numbers, which TempoGetSource relies on.
DWORD NewHandle() { return Bass.nextHandle++; }
// A creation that failed, with the test's error code.
DWORD Refused() {
  // A refusal consumes no handle number, so the next success gets the number the refused call
  // would have had.
  Bass.errorCode = Bass.failCode;
  return 0;
}
std::string Hex(DWORD v) {
  std::ostringstream t;
  // For example, flags 0x220084 log as "0x220084".
  t << "0x" << std::hex << v;
  return t.str();
}
}  // namespace

}  // namespace fake

using fake::Bass;
using fake::Hex;
using fake::Log;

extern "C" {

DWORD BASSAPI BASS_ChannelGetData(DWORD, void* buffer, DWORD length) {
  const size_t left = Bass.source.size() - Bass.readPos;
  // Past the data, every call returns endResult without copying, so a test chooses between end
  // (-1) and stall (0).
  if (left == 0) return Bass.endResult;
  // Copies at most what is left: with 10 bytes left and a length of 4096, 10 bytes are copied and
  // 10 is returned.
  const size_t n = std::min<size_t>(left, length);
  std::memcpy(buffer, Bass.source.data() + Bass.readPos, n);
  Bass.readPos += n;
  return static_cast<DWORD>(n);
}

namespace fake {
namespace {
// A file name as the call gives it; a UTF-16 one (BASS_UNICODE) in UTF-8.
std::string FileName(const void* file, DWORD flags) {
  if (!(flags & BASS_UNICODE)) return static_cast<const char*>(file);
  std::string out;
  // Encodes each UTF-16 unit as 1 to 3 UTF-8 bytes until the terminating zero. For example, U+00E9
  // takes the two-byte branch and becomes 0xC3 0xA9.
  for (const char16_t* p = static_cast<const char16_t*>(file); *p; ++p) {
    const unsigned c = *p;  // the tests' names are in the basic plane
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}
}  // namespace
}  // namespace fake

HSTREAM BASSAPI BASS_StreamCreateFile(BOOL, const void* file, QWORD, QWORD, DWORD flags) {
  const std::string name = fake::FileName(file, flags);
  Log("StreamCreateFile", name, Hex(flags));
  // The decoded name and the flags are logged before the check, so refused attempts also appear in
  // the log.
  return Bass.streamNames.count(name) ? fake::NewHandle() : fake::Refused();
}

HSTREAM BASSAPI BASS_StreamCreateURL(const char* url, DWORD, DWORD flags, DOWNLOADPROC*, void*) {
  Log("StreamCreateURL", url, Hex(flags));
  return Bass.streamNames.count(url) ? fake::NewHandle() : fake::Refused();
}

HMUSIC BASSAPI BASS_MusicLoad(BOOL, const void* file, QWORD, DWORD, DWORD flags, DWORD freq) {
  const std::string name = fake::FileName(file, flags);
  Log("MusicLoad", name, Hex(flags));
  return Bass.musicNames.count(name) ? fake::NewHandle() : fake::Refused();
}

int BASSAPI BASS_ErrorGetCode() { return Bass.errorCode; }

BOOL BASSAPI BASS_StreamFree(HSTREAM handle) {
  Log("StreamFree", handle);
  // A free clears errorCode even when it returns FALSE, so the failing creation's reason can only
  // be read before any cleanup free.
  Bass.errorCode = BASS_OK;
  // A zero handle is logged but never recorded in freed.
  if (handle == 0) return FALSE;
  Bass.freed.insert(handle);
  return TRUE;
}

BOOL BASSAPI BASS_MusicFree(HMUSIC handle) {
  Log("MusicFree", handle);
  Bass.errorCode = BASS_OK;
  Bass.freed.insert(handle);
  return TRUE;
}

HSTREAM BASSAPI BASS_FX_ReverseCreate(DWORD chan, float block, DWORD flags) {
  Log("ReverseCreate", chan, block, Hex(flags));
  return Bass.failReverse ? fake::Refused() : fake::NewHandle();
}

HSTREAM BASSAPI BASS_FX_TempoCreate(DWORD chan, DWORD flags) {
  Log("TempoCreate", chan, Hex(flags));
  return Bass.failTempo ? fake::Refused() : fake::NewHandle();
}

DWORD BASSAPI BASS_FX_TempoGetSource(HSTREAM chan) {
  Log("TempoGetSource", chan);
  // For example, a tempo stage numbered 11, made right after reverse stage 10, reports 10 as its
  // source.
  return chan - 1;  // stages are made one after the other
}

BOOL BASSAPI BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
  Log("ChannelGetInfo", handle);
  *info = Bass.info;
  return TRUE;
}

HSTREAM BASSAPI BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void*) {
  Log("StreamCreate", freq, chans, flags, proc != nullptr);
  return fake::Bass.failOutput ? fake::Refused() : fake::NewHandle();
}

BOOL BASSAPI BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value) {
  Log("SetAttribute", handle, Hex(attrib), value);
  return TRUE;
}

BOOL BASSAPI BASS_ChannelPlay(DWORD handle, BOOL restart) {
  Log("Play", handle, restart);
  return Bass.failPlay ? FALSE : TRUE;
}
BOOL BASSAPI BASS_ChannelPause(DWORD handle) {
  Log("Pause", handle);
  return TRUE;
}
BOOL BASSAPI BASS_ChannelStop(DWORD handle) {
  Log("Stop", handle);
  return TRUE;
}
DWORD BASSAPI BASS_ChannelIsActive(DWORD) { return Bass.activeState; }

QWORD BASSAPI BASS_ChannelSeconds2Bytes(DWORD handle, double pos) {
  Log("Seconds2Bytes", handle, pos);
  // Fixed at 44100 Hz stereo 16-bit bytes per second: 2.5 s gives 441000.
  return static_cast<QWORD>(pos * 176400.0);
}

BOOL BASSAPI BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
  Log("SetPosition", handle, pos, mode);
  return TRUE;
}

HFX BASSAPI BASS_ChannelSetFX(DWORD handle, DWORD type, int priority) {
  Log("SetFX", handle, Hex(type), priority);
  return fake::NewHandle();
}

BOOL BASSAPI BASS_FXSetParameters(HFX, const void* params) {
  const auto* band = static_cast<const BASS_BFX_PEAKEQ*>(params);
  Log("FXSet", band->lBand, band->fBandwidth, band->fQ, band->fCenter, band->fGain, band->lChannel);
  // The copy is kept by band number; a later Set for the same band overwrites it.
  Bass.bands[band->lBand] = *band;
  return TRUE;
}

BOOL BASSAPI BASS_FXGetParameters(HFX, void* params) {
  auto* band = static_cast<BASS_BFX_PEAKEQ*>(params);
  Log("FXGet", band->lBand);
  // Fails for a refused band or one never Set; otherwise it copies the stored band over the
  // caller's struct.
  if (Bass.refusedBands.count(band->lBand) || !Bass.bands.count(band->lBand)) return FALSE;
  *band = Bass.bands[band->lBand];
  return TRUE;
}

HPLUGIN BASSAPI BASS_PluginLoad(const char* file, DWORD flags) {
  Log("PluginLoad", file, flags);
  auto it = Bass.addOns.find(file);
  if (it == Bass.addOns.end()) return 0;
  const HPLUGIN handle = fake::NewHandle();
  // The formats are copied into the record first, so the info's pointer refers to storage the
  // record owns rather than to the addOns entry.
  Bass.addOnFormats[handle] = it->second;
  Bass.loadedAddOns[handle] = BASS_PLUGININFO{0x02040000, static_cast<DWORD>(it->second.size()),
                                              Bass.addOnFormats[handle].data()};
  return handle;
}

const BASS_PLUGININFO* BASSAPI BASS_PluginGetInfo(HPLUGIN handle) {
  auto it = Bass.loadedAddOns.find(handle);
  // An unknown handle gives nullptr. Otherwise the pointer refers to a map node, which later
  // inserts do not move.
  return it == Bass.loadedAddOns.end() ? nullptr : &it->second;
}

}  // extern "C"
