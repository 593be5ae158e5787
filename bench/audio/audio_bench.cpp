// What sound costs: synthesizing every clip (paid once per Audio, at start),
// resampling a tune for a new pitch (paid once per distinct pitch), and the
// frame cost of the Audio system with every voice busy on the null backend.
#include <benchmark/benchmark.h>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/core/world.h"

namespace {

void BM_SynthesizeAllClips(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(eng::synthesize_clips(22050));
}
BENCHMARK(BM_SynthesizeAllClips)->Unit(benchmark::kMillisecond);

void BM_ResampleATune(benchmark::State& state) {
  auto clips = eng::synthesize_clips(22050);
  const eng::Clip& tune = clips.back();
  for (auto _ : state) benchmark::DoNotOptimize(eng::resample(tune, 1.07f));
  state.SetItemsProcessed(state.iterations() * tune.samples.size());
}
BENCHMARK(BM_ResampleATune)->Unit(benchmark::kMicrosecond);

// 32 sources on their own nodes, each replaying a one-shot every frame.
void BM_FrameWith32BusyVoices(benchmark::State& state) {
  eng::World w;
  w.log().silence();
  auto& audio =
      w.install(std::make_unique<eng::Audio>(w.log(), eng::Audio::Def{.use_mixer = false}));
  std::vector<eng::AudioSource*> sources;
  for (int i = 0; i < 32; ++i)
    sources.push_back(&w.create("S").add<eng::AudioSource>(eng::AudioSource::Def{.clip = "slap"}));
  for (auto _ : state) {
    for (auto* s : sources) s->play();
    w.step(1 / 60.f);
    audio.clear_record();
  }
}
BENCHMARK(BM_FrameWith32BusyVoices)->Unit(benchmark::kMicrosecond);

}  // namespace
