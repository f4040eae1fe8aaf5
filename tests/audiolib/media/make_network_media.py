#!/usr/bin/python3
"""Writes the media of the network seek tests into DIR/net (beside the shared generated media).

usage: make_network_media.py MEDIA_DIR

Runs sox, lame and oggenc. The files, in DIR/net:
  sweep120.mp3   120 s of two rising tones, 128 kbit/s with an Info frame (every moment sounds different)
  sweep120.ogg   the same as Ogg Vorbis
  covers.mp3     three 2 s files joined as a server sends them one after the other, each behind an
                 ID3v2 tag with a 300 kB picture and encoded without an Info frame
  station.mp3    a radio station's links one after the other, each 3 s of a tone of its own and
                 without an Info frame, as a server sends them (LINKS below: 44.1 kHz stereo,
                 48 kHz stereo, 44.1 kHz mono, 22.05 kHz stereo); served endlessly it changes
                 format every 3 s
  station.ogg    the same links as chained Ogg Vorbis (a logical stream each, serials of their own)
  pictures.ogg   station.ogg with a 60 kB picture comment in every link's header
  tone20.mp3     20 s of 440 Hz, 128 kbit/s, with an Info frame
  bare4.mp3      4 s of 440 Hz, 128 kbit/s, without an Info frame (its length is estimated)
  loop60.mp3     60 s of two rising tones, 128 kbit/s, without an Info frame: served endlessly a
                 stream whose every moment within a minute sounds different
"""
import base64
import os
import random
import subprocess
import sys

media = sys.argv[1]
out = os.path.join(media, "net")
os.makedirs(out, exist_ok=True)
wav = os.path.join(out, "sweep120.wav")
subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                "synth", "120.0", "sine", "100-3000", "sine", "150-4500", "vol", "0.4"], check=True)
subprocess.run(["lame", "--quiet", "-b", "128", wav, os.path.join(out, "sweep120.mp3")], check=True)
subprocess.run(["oggenc", "-Q", "-q", "4", wav, "-o", os.path.join(out, "sweep120.ogg")], check=True)
os.remove(wav)

bare = os.path.join(out, "bare.mp3")
subprocess.run(["lame", "--quiet", "-b", "128", "-t", os.path.join(media, "tone44k_stereo.wav"), bare], check=True)
frames = open(bare, "rb").read()
os.remove(bare)


def id3v2_picture(size, seed):
    rng = random.Random(seed)
    picture = b"\xff\xd8\xff\xe0" + bytes(rng.getrandbits(8) for _ in range(size))  # a JPEG's start, then noise
    body = b"\0" + b"image/jpeg\0" + b"\x03" + b"cover\0" + picture
    frame = b"APIC" + len(body).to_bytes(4, "big") + b"\0\0" + body
    n = len(frame)
    syncsafe = bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
    return b"ID3\x03\x00\x00" + syncsafe + frame


with open(os.path.join(out, "covers.mp3"), "wb") as f:
    for i in range(3):
        f.write(id3v2_picture(300000, i) + frames)


# rate, channels, tone (Hz), bit rate: the test programs hold the same table
LINKS = [(44100, 2, 440, 128), (48000, 2, 550, 128), (44100, 1, 660, 64), (22050, 2, 880, 64)]
LINK_SECONDS = 3


def tone_wav(name, rate, channels, hz, seconds):
    path = os.path.join(out, name)
    subprocess.run(["sox", "-q", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", path,
                    "synth", str(seconds), "sine", str(hz), "vol", "0.5"], check=True)
    return path


def picture_comment(size, seed):
    """A METADATA_BLOCK_PICTURE comment: a picture block of `size` bytes of noise, base64."""
    rng = random.Random(seed)
    mime, text = b"image/jpeg", b"cover"
    block = (3).to_bytes(4, "big") + len(mime).to_bytes(4, "big") + mime + len(text).to_bytes(4, "big") + text
    block += (300).to_bytes(4, "big") * 2 + (24).to_bytes(4, "big") + (0).to_bytes(4, "big")
    picture = b"\xff\xd8\xff\xe0" + bytes(rng.getrandbits(8) for _ in range(size))
    block += len(picture).to_bytes(4, "big") + picture
    return "METADATA_BLOCK_PICTURE=" + base64.b64encode(block).decode()


with open(os.path.join(out, "station.mp3"), "wb") as mp3, open(os.path.join(out, "station.ogg"), "wb") as ogg, \
        open(os.path.join(out, "pictures.ogg"), "wb") as pictures:
    for i, (rate, channels, hz, kbps) in enumerate(LINKS):
        wav = tone_wav("link.wav", rate, channels, hz, LINK_SECONDS)
        part = os.path.join(out, "link.part")
        subprocess.run(["lame", "--quiet", "-t", "-b", str(kbps), wav, part], check=True)
        mp3.write(open(part, "rb").read())
        subprocess.run(["oggenc", "-Q", "-q", "4", "-s", str(1000 + i), wav, "-o", part], check=True)
        ogg.write(open(part, "rb").read())
        subprocess.run(["oggenc", "-Q", "-q", "4", "-s", str(2000 + i), "-c", picture_comment(45000, i), wav,
                        "-o", part], check=True)
        pictures.write(open(part, "rb").read())
        os.remove(part)
        os.remove(wav)

wav = tone_wav("tone20.wav", 44100, 2, 440, 20)
subprocess.run(["lame", "--quiet", "-b", "128", wav, os.path.join(out, "tone20.mp3")], check=True)
os.remove(wav)
wav = tone_wav("bare4.wav", 44100, 2, 440, 4)
subprocess.run(["lame", "--quiet", "-t", "-b", "128", wav, os.path.join(out, "bare4.mp3")], check=True)
os.remove(wav)
wav = os.path.join(out, "loop60.wav")
subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                "synth", "60.0", "sine", "200-2000", "sine", "300-3000", "vol", "0.4"], check=True)
subprocess.run(["lame", "--quiet", "-t", "-b", "128", wav, os.path.join(out, "loop60.mp3")], check=True)
os.remove(wav)
