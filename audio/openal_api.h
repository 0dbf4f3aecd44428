#pragma once
// The OpenAL Soft entry points the audio layer uses, resolved from the library
// file at run time so that the installed copy next to the executable is the one
// that renders. EFX and ALC_SOFT_HRTF entry points are resolved once a device
// or context exists (see AudioEngine).
#include <filesystem>
#include <memory>
#include <string>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

// Newer OpenAL Soft headers define these; the value is fixed by the extension.
#ifndef AL_REMIX_UNMATCHED_SOFT
#define AL_REMIX_UNMATCHED_SOFT 0x0002
#endif

namespace vh2 {

#define VH2_OPENAL_FUNCTIONS(X)                         \
  X(alcOpenDevice, LPALCOPENDEVICE)                     \
  X(alcCloseDevice, LPALCCLOSEDEVICE)                   \
  X(alcCreateContext, LPALCCREATECONTEXT)               \
  X(alcMakeContextCurrent, LPALCMAKECONTEXTCURRENT)     \
  X(alcDestroyContext, LPALCDESTROYCONTEXT)             \
  X(alcGetString, LPALCGETSTRING)                       \
  X(alcGetIntegerv, LPALCGETINTEGERV)                   \
  X(alcIsExtensionPresent, LPALCISEXTENSIONPRESENT)     \
  X(alcGetProcAddress, LPALCGETPROCADDRESS)             \
  X(alGetError, LPALGETERROR)                           \
  X(alGetString, LPALGETSTRING)                         \
  X(alIsExtensionPresent, LPALISEXTENSIONPRESENT)       \
  X(alGetProcAddress, LPALGETPROCADDRESS)               \
  X(alDistanceModel, LPALDISTANCEMODEL)                 \
  X(alListenerf, LPALLISTENERF)                         \
  X(alListener3f, LPALLISTENER3F)                       \
  X(alListenerfv, LPALLISTENERFV)                       \
  X(alGetListenerf, LPALGETLISTENERF)                   \
  X(alGenBuffers, LPALGENBUFFERS)                       \
  X(alBufferData, LPALBUFFERDATA)                       \
  X(alDeleteBuffers, LPALDELETEBUFFERS)                 \
  X(alGenSources, LPALGENSOURCES)                       \
  X(alDeleteSources, LPALDELETESOURCES)                 \
  X(alSourcePlay, LPALSOURCEPLAY)                       \
  X(alSourcePause, LPALSOURCEPAUSE)                     \
  X(alSourceStop, LPALSOURCESTOP)                       \
  X(alSourcei, LPALSOURCEI)                             \
  X(alSource3i, LPALSOURCE3I)                           \
  X(alSourcef, LPALSOURCEF)                             \
  X(alSource3f, LPALSOURCE3F)                           \
  X(alGetSourcei, LPALGETSOURCEI)                       \
  X(alGetSourcef, LPALGETSOURCEF)                       \
  X(alGetSource3f, LPALGETSOURCE3F)

struct OpenAl {
#define VH2_DECLARE(name, type) type name = nullptr;
  VH2_OPENAL_FUNCTIONS(VH2_DECLARE)
#undef VH2_DECLARE
  std::string library;  // the file it came from

  // The library loaded once per process and kept for the rest of it (OpenAL
  // Soft reads its configuration once and keeps global state; unloading and
  // reloading it is not worth the risk). Throws "OpenAL Soft not found at ..."
  // when the file is missing or lacks an entry point.
  static std::shared_ptr<const OpenAl> load(const std::filesystem::path& library);
  // The library of the installed layout; on Linux the system's when no copy is
  // shipped beside the program.
  static std::filesystem::path default_library();
};

// The EFX entry points, resolved through alGetProcAddress with a context current.
#define VH2_EFX_FUNCTIONS(X)                                      \
  X(alGenEffects, LPALGENEFFECTS)                                 \
  X(alDeleteEffects, LPALDELETEEFFECTS)                           \
  X(alEffecti, LPALEFFECTI)                                       \
  X(alEffectf, LPALEFFECTF)                                       \
  X(alGenAuxiliaryEffectSlots, LPALGENAUXILIARYEFFECTSLOTS)       \
  X(alDeleteAuxiliaryEffectSlots, LPALDELETEAUXILIARYEFFECTSLOTS) \
  X(alAuxiliaryEffectSloti, LPALAUXILIARYEFFECTSLOTI)             \
  X(alAuxiliaryEffectSlotf, LPALAUXILIARYEFFECTSLOTF)             \
  X(alGenFilters, LPALGENFILTERS)                                 \
  X(alDeleteFilters, LPALDELETEFILTERS)                           \
  X(alFilteri, LPALFILTERI)                                       \
  X(alFilterf, LPALFILTERF)

struct Efx {
#define VH2_DECLARE(name, type) type name = nullptr;
  VH2_EFX_FUNCTIONS(VH2_DECLARE)
#undef VH2_DECLARE

  // Throws "EFX entry point <name> unavailable" for the first one missing.
  static Efx resolve(const OpenAl& al);
};

// "INVALID_NAME", ..., or the code in hexadecimal ("0xA0F1").
std::string al_error_name(ALenum code);

}  // namespace vh2
