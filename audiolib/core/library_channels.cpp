// Channel handles of the library: creation, freeing, playing and the DSP/FX chain.
#include <algorithm>

#include "custom_stream.h"
#include "error.h"
#include "library.h"
#include "user_stream.h"

namespace tav::audio {

namespace {
// Registers `entry` under a new handle, then `insert(handle)` puts it in place; when that
// fails, no handle stays behind for what is not there.
template <typename Entry, typename Insert>
uint32_t add_with_handle(HandleTable& handles, HandleKind kind, std::shared_ptr<Entry> entry, Insert insert) {
  const uint32_t handle = handles.add(kind, std::move(entry));
  if (!handle) return fail(BASS_ERROR_MEM, 0u);
  try {
    insert(handle);
  } catch (...) {
    handles.remove<Entry>(handle, kind);
    throw;
  }
  return handle;
}
}  // namespace

// Looks up only channel entries; any other handle gives null with BASS_ERROR_HANDLE set.
std::shared_ptr<Channel> Library::channel(uint32_t handle) {
  auto ch = handles.get<Channel>(handle, HandleKind::Channel);
  if (!ch) set_error(BASS_ERROR_HANDLE);
  return ch;
}

uint32_t Library::register_channel(std::shared_ptr<Channel> channel) {
  // Taken before the move into the table, so the new handle can be stored in the channel.
  Channel* raw = channel.get();
  const uint32_t handle = handles.add(HandleKind::Channel, std::move(channel));
  if (!handle) return fail(BASS_ERROR_MEM, 0u);
  raw->handle = handle;
  return handle;
}

Device* Library::device_for(uint32_t number) {
  std::lock_guard lock(devices_mutex_);
  return number < slots_.size() ? slots_[number].device.get() : nullptr;
}

uint32_t Library::create_user_stream(unsigned freq, unsigned channels, uint32_t flags, STREAMPROC* proc, void* user) {
  // All arguments are checked before a device is looked up, so each bad one fails with its own
  // code.
  if (!proc) return fail(BASS_ERROR_ILLPARAM, 0u);
  if (freq < kMinRate || freq > kMaxStreamRate) return fail(BASS_ERROR_FREQ, 0u);
  if (channels == 0 || channels > kMaxChannels) return fail(BASS_ERROR_ILLPARAM, 0u);
  if (flags & BASS_STREAM_DECODE) return fail(BASS_ERROR_NOTAVAIL, 0u);
  Device* device = current_device();
  if (!device) return 0;
  auto stream = std::make_shared<UserStream>(freq, channels, flags, proc, user, config.buffer_ms.load(), current_,
                                             &config);
  // The stream is registered before it is attached, so it already has its handle when the device
  // holds it.
  const uint32_t handle = register_channel(stream);
  if (!handle) return 0;
  try {
    device->attach(stream);
  } catch (...) {  // no handle stays behind for a stream that was not made
    handles.remove<Channel>(handle, HandleKind::Channel);
    throw;
  }
  return handle;
}

uint32_t Library::create_file_stream(std::unique_ptr<ByteSource> source, uint32_t flags) {
  if (!(flags & BASS_STREAM_DECODE)) return fail(BASS_ERROR_NOTAVAIL, 0u);  // only decoding file streams
  int error = BASS_OK;
  DecoderOptions options;
  options.prescan = (flags & BASS_STREAM_PRESCAN) != 0;
  // The flag is checked before the source, so a call without BASS_STREAM_DECODE fails with
  // BASS_ERROR_NOTAVAIL even when the source is null.
  if (!source) return fail(BASS_ERROR_FILEOPEN, 0u);
  ByteSource* raw = source.get();  // the decoder owns it from here
  // Read before the move: only a non-seekable source is passed on to the FileStream, as a pointer
  // it does not own.
  const bool arriving = !raw->seekable();
  auto decoder = open_decoder(std::move(source), options, error);
  if (!decoder) return fail(error, 0u);
  // The source is told the decoder's bytes per second, 0 when unknown, once a decoder has accepted
  // it.
  raw->opened(decoder->bytes_per_second());
  return register_channel(
      std::make_shared<FileStream>(std::move(decoder), flags & ~BASS_SAMPLE_8BITS, arriving ? raw : nullptr));
}

uint32_t Library::create_custom_stream(unsigned freq, unsigned channels, uint32_t flags, uint32_t ctype,
                                       const TAV_STREAM_FUNCS& funcs, void* state) {
  // The size must reach past a DWORD and one pointer, 12 bytes with 4-byte DWORDs and 8-byte
  // pointers, and read must be set.
  if (funcs.size < sizeof(DWORD) + sizeof(void*) || !funcs.read) return fail(BASS_ERROR_ILLPARAM, 0u);
  if (freq < kMinRate || freq > kMaxRate * 4) return fail(BASS_ERROR_FREQ, 0u);
  if (channels == 0 || channels > kMaxChannels) return fail(BASS_ERROR_ILLPARAM, 0u);
  // A custom stream is always a decoding channel, and a ctype of 0 becomes BASS_CTYPE_STREAM.
  return register_channel(
      std::make_shared<CustomStream>(freq, channels, flags | BASS_STREAM_DECODE, ctype ? ctype : BASS_CTYPE_STREAM,
                                     funcs, state));
}

bool Library::free_channel(uint32_t handle) {
  // The handle goes first, so no new lookup finds the channel; the local shared_ptr keeps it alive
  // until the end of this call.
  auto ch = handles.remove<Channel>(handle, HandleKind::Channel);
  if (!ch) return fail(BASS_ERROR_HANDLE, false);
  // A user stream is stopped and detached from its device before its chain is cleared.
  if (auto* user = dynamic_cast<UserStream*>(ch.get())) {
    user->stop();
    if (Device* device = device_for(user->device_number())) device->detach(user);
  }
  {
    ChannelGuard guard(*ch);  // a GetData in progress ends first
    // Removing under both the Dsp and the Fx kind drops the entry whichever kind it was registered
    // as.
    for (uint32_t entry : ch->chain.handles()) {
      handles.remove<ChainEntry>(entry, HandleKind::Dsp);
      handles.remove<ChainEntry>(entry, HandleKind::Fx);
    }
    ch->chain.clear();
    // a caller that took the channel before its handle went and waits for its lock finds
    // it gone: the owner's state is released next
    if (auto* custom = dynamic_cast<CustomStream*>(ch.get())) custom->mark_freed();
  }
  // The owner's free callback runs after the lock is released, and release() runs it only once.
  if (auto* custom = dynamic_cast<CustomStream*>(ch.get())) custom->release();
  return true;
}

bool Library::play(uint32_t handle, bool restart) {
  auto ch = channel(handle);
  if (!ch) return false;
  auto* user = dynamic_cast<UserStream*>(ch.get());
  // Only user streams play; every other channel here is a decoding one and gets BASS_ERROR_DECODE.
  if (!user) return fail(BASS_ERROR_DECODE, false);
  Device* device = device_for(user->device_number());
  if (!device) return fail(BASS_ERROR_INIT, false);
  // a resting device opens its output here, so a play that cannot be heard fails
  if (!device->play([&] { user->play(restart); })) return fail(BASS_ERROR_DRIVER, false);
  device->wake();
  return true;
}

uint32_t Library::set_dsp(uint32_t channel_handle, DSPPROC* proc, void* user, int priority) {
  // proc is checked before the handle, so a null proc gives BASS_ERROR_ILLPARAM whatever the
  // handle.
  if (!proc) return fail(BASS_ERROR_ILLPARAM, 0u);
  auto ch = channel(channel_handle);
  if (!ch) return 0;
  ChannelGuard guard(*ch);
  return add_with_handle(handles, HandleKind::Dsp, std::make_shared<ChainEntry>(ChainEntry{channel_handle}),
                         [&](uint32_t handle) { ch->chain.add_procedure(handle, priority, proc, user); });
}

uint32_t Library::set_fx(uint32_t channel_handle, uint32_t type, int priority) {
  auto ch = channel(channel_handle);
  if (!ch) return 0;
  if (!effects.has(type)) return fail(BASS_ERROR_ILLTYPE, 0u);
  // The type is checked first, so an unknown type gives BASS_ERROR_ILLTYPE and a known one that
  // cannot be built BASS_ERROR_NOFX; the effect is made before the channel is locked.
  auto effect = effects.create(type, ch->rate(), ch->channels());
  if (!effect) return fail(BASS_ERROR_NOFX, 0u);
  ChannelGuard guard(*ch);
  return add_with_handle(handles, HandleKind::Fx, std::make_shared<ChainEntry>(ChainEntry{channel_handle}),
                         [&](uint32_t handle) { ch->chain.add_effect(handle, priority, std::move(effect)); });
}

bool Library::remove_chain_entry(uint32_t channel_handle, uint32_t entry, HandleKind kind) {
  auto ch = channel(channel_handle);
  if (!ch) return false;
  auto ref = handles.get<ChainEntry>(entry, kind);
  // An entry of another channel, or one registered under the other kind, fails with
  // BASS_ERROR_HANDLE.
  if (!ref || ref->channel != channel_handle) return fail(BASS_ERROR_HANDLE, false);
  {
    ChannelGuard guard(*ch);
    if (!ch->chain.remove(entry)) return fail(BASS_ERROR_HANDLE, false);
    // The handle goes only after the chain removed the entry, so a refused remove leaves both in
    // place.
    handles.remove<ChainEntry>(entry, kind);
  }
  return true;
}

}  // namespace tav::audio
