#pragma once
// Audio: clips of float PCM, AudioSource components that play them, an AudioListener for spatial sounds,
// and the AudioSystem service (world.service<AudioSystem>()) that mixes every playing source into an SDL2
// audio device. Without a sound card SDL's "dummy" driver is used (nothing is heard, time still passes);
// the "disk" driver (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE=path) writes the mix to a file of raw
// 32-bit float stereo samples at 44,100 Hz.
//
// Sources play on the audio thread; what the main thread sees (isPlaying, time) is updated under the
// device's lock. Clips do not change once made.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/world.h"

namespace eng {

class AudioClip {
public:
    using ReadCallback = std::function<void(std::vector<float>& data)>;  // fill data.size() samples in order
    using PositionCallback = std::function<void(int position)>;

    // A clip whose samples a callback computes: called once, in order, for the whole length when the clip is
    // made (streamed clips are computed the same way). lengthSamples counts frames (samples per channel).
    static std::shared_ptr<AudioClip> create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream, ReadCallback read = {}, PositionCallback setPosition = {});
    // A clip of interleaved samples.
    static std::shared_ptr<AudioClip> fromSamples(std::string name, std::vector<float> interleaved, int channels,
                                                  int frequency);
    // A clip from the bytes of a RIFF WAVE file: PCM of 8, 16, 24 or 32 bits or 32-bit float, 1 to 8 channels,
    // at most ten minutes. Anything else gives nullptr and the reason in error.
    static std::shared_ptr<AudioClip> fromWav(std::string name, const std::vector<std::uint8_t>& bytes,
                                              std::string* error = nullptr);

    const std::string& name() const { return name_; }
    int samples() const { return frames_; }  // per channel
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }
    float length() const { return frequency_ > 0 ? float(frames_) / float(frequency_) : 0.0f; }
    const std::vector<float>& data() const { return data_; }

private:
    std::string name_;
    int frames_ = 0, channels_ = 1, frequency_ = 44100;
    std::vector<float> data_;
};

class AudioSource final : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    bool playOnAwake = true;
    float spatialBlend = 0;  // 0: heard the same everywhere, 1: placed in the world
    float minDistance = 1, maxDistance = 500;
    bool mute = false;

    float volume() const { return volume_; }
    void setVolume(float v) { volume_ = v < 0 ? 0 : v > 1 ? 1 : v; }
    float pitch() const { return pitch_; }
    void setPitch(float p) { pitch_ = p < 0.01f ? 0.01f : p > 3 ? 3 : p; }

    void play();
    void stop();
    bool isPlaying() const;
    float time() const;  // seconds into the clip

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;

private:
    float volume_ = 1, pitch_ = 1;
    bool awakePlayed_ = false;
};

class AudioListener final : public Component {
public:
    bool wantsUpdate() const override { return false; }
    bool wantsFixedUpdate() const override { return false; }
    const reflect::Type* reflectType() const override;
};

class AudioSystem final : public Service {
public:
    static constexpr int sampleRate = 44100;
    explicit AudioSystem(World& w);
    ~AudioSystem() override;

    // Opens the device now (it opens by itself on the first play). False when no driver works at all.
    bool open();
    bool deviceOpen() const { return device_ != 0; }
    std::string driver() const;
    float masterVolume = 1;

    // Every audio source of the world, active or not, in creation order.
    std::vector<AudioSource*> sources() const { return world_.allOfType<AudioSource>(); }

    void beginFrame() override;
    void componentDestroyed(Component& c) override;

private:
    friend class AudioSource;
    struct Voice {
        const AudioSource* source = nullptr;
        std::shared_ptr<AudioClip> clip;
        double position = 0;  // in clip frames
        double step = 1;      // clip frames per device frame
        float gainL = 1, gainR = 1;
        bool loop = false;
        bool playing = true;
    };
    static void callback(void* self, std::uint8_t* stream, int len);
    void mix(float* out, int frames);
    void play(const AudioSource& s);
    void stop(const AudioSource& s);
    bool playing(const AudioSource& s) const;
    float time(const AudioSource& s) const;
    void updateVoice(Voice& v) const;
    void lock() const;
    void unlock() const;

    World& world_;
    std::uint32_t device_ = 0;
    bool tried_ = false;
    std::vector<Voice> voices_;
};

void registerAudioTypes();

}  // namespace eng
