/*
 * Implements the main window's audio interface over the engine's shared eng::StreamState and the
 * BASS library. Most methods act on the decode stream or the output stream held there, where a
 * zero handle means none is open; some check that first and the rest hand the handle straight to
 * the library. Opening, seeking and play commands go to engine routines, and FreeStreams and
 * FreeAllDevices release the streams and then the devices.
 */
#include "player/win32/engine_audio.h"

#include <windows.h>

#include "bass.h"
#include "bass_fx.h"
#include "tav/engine/globals.h"
#include "tav/engine/output_pump.h"
#include "tav/engine/stream_chain.h"
#include "tav/vst/vst_host.h"

namespace tav::player {

namespace eng = tav::engine;

namespace {
constexpr int32_t kMeterOffset = 114;  // the meter's height
constexpr int32_t kMeterScale = 28;
constexpr const char* kAddressPath = "URL Files";
}  // namespace

bool TEngineAudio::HasDecodeStream() { return eng::StreamState.DecodeStream != 0; }
bool TEngineAudio::HasOutStream() { return eng::StreamState.OutStream != 0; }
bool TEngineAudio::OpenFile(const std::string& path) { return eng::OpenStream(path, false); }

// OpenError holds the BASS error code the last open left behind. Device-side codes (init, driver,
// device, busy) mean no output device, a file-open failure means not openable, and any other code,
// such as an unknown format, means not audio.
TOpenFailure TEngineAudio::OpenFailure() {
  switch (eng::StreamState.OpenError) {
    case BASS_ERROR_FILEOPEN:
      return TOpenFailure::NotOpenable;
    case BASS_ERROR_INIT:
    case BASS_ERROR_DRIVER:
    case BASS_ERROR_DEVICE:
    case BASS_ERROR_BUSY:
      return TOpenFailure::NoOutputDevice;
    default:
      return TOpenFailure::NotAudio;
  }
}

int64_t TEngineAudio::DecodeLengthBytes() {
  // BASS reports an unknown length as -1 in a QWORD, which the cast turns into -1, the value
  // DecodeBytesToSeconds checks for.
  return int64_t(BASS_ChannelGetLength(eng::StreamState.DecodeStream, BASS_POS_BYTE));
}

double TEngineAudio::DecodeBytesToSeconds(int64_t bytes) {
  if (bytes < 0) return -1;  // unknown length
  return BASS_ChannelBytes2Seconds(eng::StreamState.DecodeStream, QWORD(bytes));
}

double TEngineAudio::DecodePositionSeconds() {
  const QWORD pos = BASS_ChannelGetPosition(eng::StreamState.DecodeStream, BASS_POS_BYTE);
  // A failed position query (-1) is reported as the start, 0 seconds.
  if (pos == QWORD(-1)) return 0;
  return BASS_ChannelBytes2Seconds(eng::StreamState.DecodeStream, pos);
}

void TEngineAudio::RewindDecode() { BASS_ChannelSetPosition(eng::StreamState.DecodeStream, 0, BASS_POS_BYTE); }

void TEngineAudio::SetDecodeLoop(bool on) {
  // The mask limits the change to the loop bit, so the stream's other flags keep their values.
  if (eng::StreamState.DecodeStream)
    BASS_ChannelFlags(eng::StreamState.DecodeStream, on ? BASS_SAMPLE_LOOP : 0, BASS_SAMPLE_LOOP);
}

bool TEngineAudio::SeekTenths(int32_t tenths) { return eng::SeekTenths(tenths); }
// Rate and channel count come from the ChannelInfo cached in the shared state; with no decode
// stream both are 0.
uint32_t TEngineAudio::StreamRate() { return eng::StreamState.DecodeStream ? eng::StreamState.ChannelInfo.freq : 0; }
uint32_t TEngineAudio::StreamChannels() {
  return eng::StreamState.DecodeStream ? eng::StreamState.ChannelInfo.chans : 0;
}
void TEngineAudio::SetOutVolume(float volume) {
  BASS_ChannelSetAttribute(eng::StreamState.OutStream, BASS_ATTRIB_VOL, volume);
}

float TEngineAudio::OutVolume() {
  float v = 0;
  BASS_ChannelGetAttribute(eng::StreamState.OutStream, BASS_ATTRIB_VOL, &v);
  return v;
}

void TEngineAudio::SlideOutVolume(float volume, uint32_t ms) {
  BASS_ChannelSlideAttribute(eng::StreamState.OutStream, BASS_ATTRIB_VOL, volume, ms);
}

void TEngineAudio::SlideOutRate(float hz, uint32_t ms) {
  BASS_ChannelSlideAttribute(eng::StreamState.OutStream, BASS_ATTRIB_FREQ, hz, ms);
}

uint32_t TEngineAudio::OutActivity() {
  return eng::StreamState.OutStream ? BASS_ChannelIsActive(eng::StreamState.OutStream) : 0;
}
bool TEngineAudio::PlayCommand(std::string_view command, bool restart) {
  return eng::PlayCommand(command, restart);
}
void TEngineAudio::StopOut() { BASS_ChannelStop(eng::StreamState.OutStream); }
bool TEngineAudio::CompatActive() { return eng::StreamState.CompatActive; }
// An address stream is told apart only by CurrentPath holding the fixed marker kAddressPath.
bool TEngineAudio::StreamIsAddress() { return eng::StreamState.CurrentPath == kAddressPath; }

float TEngineAudio::Direction() {
  float d = 1;
  // Direction is an attribute of the reverse stream that the tempo stream reads from, so the
  // source is fetched first. If the read fails, d stays 1 (forward).
  BASS_ChannelGetAttribute(BASS_FX_TempoGetSource(eng::StreamState.DecodeStream), BASS_ATTRIB_REVERSE_DIR, &d);
  return d;
}

void TEngineAudio::SetDirection(float direction) {
  BASS_ChannelSetAttribute(BASS_FX_TempoGetSource(eng::StreamState.DecodeStream), BASS_ATTRIB_REVERSE_DIR, direction);
}

void TEngineAudio::FreeStreams() {
  BASS_StreamFree(eng::StreamState.OutStream);
  BASS_StreamFree(eng::StreamState.DecodeStream);
  // The handles are zeroed so HasDecodeStream and HasOutStream report no stream afterwards, and
  // later calls see 0 rather than a freed handle.
  eng::StreamState.OutStream = 0;
  eng::StreamState.DecodeStream = 0;
}

void TEngineAudio::FreeAllDevices() {
  // Every listed device is tried: one that fails (never initialised) does not
  // keep the others from being freed.
  BASS_DEVICEINFO info{};
  // The loop ends at the first index BASS_GetDeviceInfo rejects.
  for (DWORD device = 0; BASS_GetDeviceInfo(device, &info); ++device) {
    if (BASS_SetDevice(device)) BASS_Free();
  }
}

void TEngineAudio::Wait(uint32_t ms) { Sleep(ms); }
// The relaxed load reads just this flag and orders nothing else around it.
bool TEngineAudio::VstActive() { return eng::PassState.VstActive.load(std::memory_order_relaxed) != 0; }

void TEngineAudio::SetVstTime(double samplePosition, double quarterNotes) {
  // The engine's VST host (the main window's) receives the transport time.
  if (!eng::PassState.VstHost) return;
  eng::PassState.VstHost->VstTimeInfo().SetSamplePos(samplePosition);
  eng::PassState.VstHost->VstTimeInfo().SetPpqPos(quarterNotes);
}

// The engine scales the level with the meter's height and scale given here.
int32_t TEngineAudio::VuLevel(std::string_view side) { return eng::GetVuLevel(side, kMeterOffset, kMeterScale); }
std::string TEngineAudio::VuDbText(std::string_view side) { return eng::GetVuDbText(side); }

std::string TEngineAudio::CurrentFile() const { return eng::StreamState.CurrentFile; }

// Both values are stored as given, unchecked, in the shared state the engine's render reads.
void TEngineAudio::SetRenderRange(int64_t start, int64_t end) {
  eng::StreamState.RenderStart = start;
  eng::StreamState.RenderEnd = end;
}

}  // namespace tav::player
