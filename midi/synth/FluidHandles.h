/*
 * Ties the lifetime of each FluidSynth object to a scope through stateless deleters, which
 * unique_ptr skips when the pointer is null. The deleters know nothing of each other, so the owner
 * must declare settings before the synthesizer and the synthesizer before its audio driver:
 * members are destroyed in reverse, dependents first.
 */
#pragma once
// FluidSynth's C handles, each owned by a unique_ptr that frees it with the matching call.

#include <fluidsynth.h>

#include <memory>

struct TFluidSettingsDeleter {
  void operator()(fluid_settings_t* p) const { delete_fluid_settings(p); }
};
struct TFluidSynthDeleter {
  void operator()(fluid_synth_t* p) const { delete_fluid_synth(p); }
};
struct TFluidSequencerDeleter {
  void operator()(fluid_sequencer_t* p) const { delete_fluid_sequencer(p); }
};
struct TFluidAudioDriverDeleter {
  void operator()(fluid_audio_driver_t* p) const { delete_fluid_audio_driver(p); }
};
struct TFluidEventDeleter {
  void operator()(fluid_event_t* p) const { delete_fluid_event(p); }
};

using TFluidSettings = std::unique_ptr<fluid_settings_t, TFluidSettingsDeleter>;
using TFluidSynth = std::unique_ptr<fluid_synth_t, TFluidSynthDeleter>;
using TFluidSequencer = std::unique_ptr<fluid_sequencer_t, TFluidSequencerDeleter>;
using TFluidAudioDriver = std::unique_ptr<fluid_audio_driver_t, TFluidAudioDriverDeleter>;
using TFluidEvent = std::unique_ptr<fluid_event_t, TFluidEventDeleter>;
