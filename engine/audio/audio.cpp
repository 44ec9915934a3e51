/*
 * Makes sound clips and mixes the playing sources into stereo on SDL's audio thread. An
 * AudioSource forwards its calls to the AudioSystem, which keeps at most one Voice per source.
 * beginFrame copies volume, pan, loop and pitch from the source into its voice, and mix works from
 * the voice alone. The main thread touches voices_ between lock and unlock, and a source must be
 * stopped before it dies because its voice holds a raw pointer to it.
 */
#include "engine/audio/audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace eng {

// --- Clips --------------------------------------------------------------------------------------

std::shared_ptr<AudioClip> AudioClip::create(std::string name, int lengthSamples, int channels, int frequency, bool,
                                             ReadCallback read, PositionCallback setPosition) {
    auto c = std::make_shared<AudioClip>();
    c->name_ = std::move(name);
    c->channels_ = std::clamp(channels, 1, 8);
    // Clamped before the length, whose limit depends on it: at 44,100 Hz ten minutes are
    // 26,460,000 frames.
    c->frequency_ = std::clamp(frequency, 1000, 192000);
    // At most ten minutes of sound in memory.
    c->frames_ = std::clamp(lengthSamples, 0, c->frequency_ * 600);
    c->data_.assign(std::size_t(c->frames_) * std::size_t(c->channels_), 0.0f);
    if (setPosition) setPosition(0);
    if (read) {
        // In chunks, as a sound card would ask for them.
        const std::size_t chunk = 4096 * std::size_t(c->channels_);
        std::vector<float> buf;
        for (std::size_t at = 0; at < c->data_.size(); at += chunk) {
            // The last chunk is shorter: 5000 stereo frames are 10,000 samples, read as 8192 and
            // then 1808.
            buf.assign(std::min(chunk, c->data_.size() - at), 0.0f);
            read(buf);
            std::copy(buf.begin(), buf.begin() + long(std::min(buf.size(), c->data_.size() - at)),
                      c->data_.begin() + long(at));
        }
    }
    return c;
}

std::shared_ptr<AudioClip> AudioClip::fromSamples(std::string name, std::vector<float> interleaved, int channels,
                                                  int frequency) {
    auto c = std::make_shared<AudioClip>();
    c->name_ = std::move(name);
    c->channels_ = std::clamp(channels, 1, 8);
    c->frequency_ = std::clamp(frequency, 1000, 192000);
    // Drops an incomplete last frame: 7 samples in stereo become 6, which makes 3 frames.
    interleaved.resize(interleaved.size() / std::size_t(c->channels_) * std::size_t(c->channels_));
    c->frames_ = int(interleaved.size() / std::size_t(c->channels_));
    c->data_ = std::move(interleaved);
    return c;
}

// --- Sources ------------------------------------------------------------------------------------

void AudioSource::play() { world().service<AudioSystem>().play(*this); }
void AudioSource::stop() {
    if (auto* a = world().findService<AudioSystem>()) a->stop(*this);
}
bool AudioSource::isPlaying() const {
    auto* a = world().findService<AudioSystem>();
    return a && a->playing(*this);
}
float AudioSource::time() const {
    auto* a = world().findService<AudioSystem>();
    return a ? a->time(*this) : 0.0f;
}
void AudioSource::onEnable() {
    // Only the first enable can start the clip. The flag is set even if nothing played, so a clip
    // assigned later or a second enable does not start by itself.
    if (playOnAwake && !awakePlayed_ && clip) play();
    awakePlayed_ = true;
}
void AudioSource::onDisable() { stop(); }
void AudioSource::onDestroy() { stop(); }

// --- The mixer ----------------------------------------------------------------------------------

AudioSystem::AudioSystem(World& w) : world_(w) { registerAudioTypes(); }

AudioSystem::~AudioSystem() {
    if (device_) {
        // Closing the device ends the callbacks, which must happen before voices_ is destroyed.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

std::string AudioSystem::driver() const {
    const char* d = device_ ? SDL_GetCurrentAudioDriver() : nullptr;
    return d ? d : "";
}

bool AudioSystem::open() {
    if (device_) return true;
    // A failed attempt is remembered, so later plays do not try the drivers again.
    if (tried_) return false;
    tried_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioSystem::callback;
    want.userdata = this;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        // With no changes allowed in the last argument, SDL converts for the hardware itself, and
        // mix can count on float stereo at 44,100 Hz.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (!device_) {
        // No sound card (servers, CI): the dummy driver keeps time without a sound.
        std::string why = SDL_GetError();
        // The override priority makes this hint win over a driver named in the environment.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (!device_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        if (!device_) {
            Log::warning("audio: no audio device (" + why + ")");
            return false;
        }
    }
    // SDL opens a device paused; without this the callback would not run.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioSystem::lock() const {
    if (device_) SDL_LockAudioDevice(device_);
}
void AudioSystem::unlock() const {
    if (device_) SDL_UnlockAudioDevice(device_);
}

void AudioSystem::callback(void* self, std::uint8_t* stream, int len) {
    // len is in bytes and a stereo float frame takes 8, so 8192 bytes are 1024 frames.
    static_cast<AudioSystem*>(self)->mix(reinterpret_cast<float*>(stream), len / int(sizeof(float) * 2));
}

void AudioSystem::mix(float* out, int frames) {
    // Voices are added onto the buffer, so it has to start at zero.
    std::fill(out, out + std::size_t(frames) * 2, 0.0f);
    for (auto& v : voices_) {
        if (!v.playing || !v.clip || v.clip->samples() == 0) continue;
        const auto& d = v.clip->data();
        const int ch = v.clip->channels();
        const double len = double(v.clip->samples());
        for (int i = 0; i < frames; ++i) {
            if (v.position >= len) {
                if (!v.loop) {
                    v.playing = false;
                    break;
                }
                // Keeps the overshoot so that a loop stays in time: 1000.5 in a clip of 1000
                // frames becomes 0.5.
                v.position = std::fmod(v.position, len);
            }
            auto i0 = std::size_t(v.position);
            // The last frame blends with the first one when looping, otherwise with itself, so the
            // read stays inside the data.
            std::size_t i1 = i0 + 1 < std::size_t(len) ? i0 + 1 : (v.loop ? 0 : i0);
            // Linear interpolation: position 2.25 takes 0.75 of frame 2 and 0.25 of frame 3.
            float f = float(v.position - double(i0));
            float l = d[i0 * std::size_t(ch)] * (1 - f) + d[i1 * std::size_t(ch)] * f;
            // Mono goes to both sides; of clips with more than two channels, the first two are
            // heard.
            float r = ch > 1 ? d[i0 * std::size_t(ch) + 1] * (1 - f) + d[i1 * std::size_t(ch) + 1] * f : l;
            out[i * 2] += l * v.gainL;
            out[i * 2 + 1] += r * v.gainR;
            v.position += v.step;
        }
    }
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Called with the lock held, since mix reads the fields written here.
void AudioSystem::updateVoice(Voice& v) const {
    const AudioSource& s = *v.source;
    float gain = s.mute ? 0.0f : s.volume() * masterVolume;
    float pan = 0;
    if (s.spatialBlend > 0) {
        AudioListener* listener = nullptr;
        for (auto* l : world_.allOfType<AudioListener>())
            if (l->isActiveAndEnabled()) {
                listener = l;
                break;
            }
        // Without an active listener a spatial source plays centred at its plain volume.
        if (listener) {
            glm::vec3 to = s.transform().position() - listener->transform().position();
            float d = glm::length(to);
            // Full volume up to minDistance, then falling as the inverse of distance: with
            // minDistance 1, a source 4 away gets 0.25.
            float att = d <= s.minDistance ? 1.0f : std::max(0.0f, s.minDistance / d);
            if (d >= s.maxDistance) att = 0;
            float p = d > 1e-6f ? glm::dot(to / d, listener->transform().right()) : 0.0f;
            float b = std::clamp(s.spatialBlend, 0.0f, 1.0f);
            // Blends the flat and the attenuated gain: b of 0.5 with att of 0.25 gives a factor of
            // 0.625.
            gain *= (1 - b) + b * att;
            pan = p * b;
        }
    }
    // Panning only lowers the far side: pan 0.5 gives left 0.5 and right 1.
    v.gainL = gain * std::min(1.0f, 1.0f - pan);
    v.gainR = gain * std::min(1.0f, 1.0f + pan);
    v.loop = s.loop;
    // A 22,050 Hz clip at pitch 1 advances half a clip frame per device frame.
    v.step = v.clip ? double(v.clip->frequency()) / double(sampleRate) * double(s.pitch()) : 1.0;
}

void AudioSystem::play(const AudioSource& s) {
    if (!s.clip) return;
    // Must come before lock, which does nothing without a device; opening in between would make
    // unlock release a lock that was not taken.
    open();
    lock();
    // Playing a source again reuses its voice and restarts it from the beginning.
    auto it = std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.source == &s; });
    if (it == voices_.end()) {
        voices_.push_back(Voice{});
        it = voices_.end() - 1;
    }
    it->source = &s;
    it->clip = s.clip;
    it->position = 0;
    it->playing = true;
    updateVoice(*it);
    unlock();
}

void AudioSystem::stop(const AudioSource& s) {
    lock();
    std::erase_if(voices_, [&](const Voice& v) { return v.source == &s; });
    unlock();
}

bool AudioSystem::playing(const AudioSource& s) const {
    lock();
    // A voice that reached its end stays in the list with playing off, so finding one is not
    // enough.
    bool on = std::any_of(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.source == &s && v.playing; });
    unlock();
    return on;
}

float AudioSystem::time(const AudioSource& s) const {
    lock();
    float t = 0;
    for (auto& v : voices_)
        if (v.source == &s && v.clip) t = float(v.position / double(v.clip->frequency()));
    unlock();
    return t;
}

void AudioSystem::beginFrame() {
    lock();
    for (auto& v : voices_) {
        // Changes to a source or the listener reach the mixer here, once per frame.
        updateVoice(v);
        if (!device_ && v.playing && v.clip) {
            // No device at all: keep the clock of the sources going.
            v.position += world_.clock().unscaledDeltaTime() * v.clip->frequency() * v.source->pitch();
            if (v.position >= v.clip->samples()) {
                if (v.loop && v.clip->samples() > 0)
                    v.position = std::fmod(v.position, double(v.clip->samples()));
                else
                    v.playing = false;
            }
        }
    }
    unlock();
}

void AudioSystem::componentDestroyed(Component& c) {
    // Otherwise the next beginFrame would read the destroyed source through its voice.
    if (auto* s = dynamic_cast<AudioSource*>(&c)) stop(*s);
}

// --- Registration -------------------------------------------------------------------------------

void registerAudioTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    using reflect::Kind;
    auto clip = reflect::define<AudioClip>("eng.AudioClip", Kind::Class, "vantor_engine")
                    .readonly("name", &AudioClip::name)
                    .exposed()
                    .readonly("samples", &AudioClip::samples)
                    .exposed()
                    .readonly("channels", &AudioClip::channels)
                    .exposed()
                    .readonly("frequency", &AudioClip::frequency)
                    .exposed()
                    .readonly("length", &AudioClip::length)
                    .exposed();
    reflect::Type& t = clip.type();
    t.make = [] { return std::any(std::shared_ptr<AudioClip>()); };
    // Clips are held by shared_ptr, so the pointer is unwrapped to reach the clip; an empty one
    // gives null.
    t.instance = [](const std::any& v) -> void* {
        auto* p = std::any_cast<std::shared_ptr<AudioClip>>(&v);
        return p ? p->get() : nullptr;
    };
    // Lets a property declared as a shared_ptr, like the source's clip, resolve to the clip type.
    reflect::Registry::global().alias(typeid(std::shared_ptr<AudioClip>), t);
    // volume and pitch are registered with their setters, so writes through reflection are clamped
    // too: a pitch of 5 becomes 3.
    reflect::define<AudioSource>("eng.AudioSource", Kind::Component, "vantor_engine")
        .base<Component>()
        .component()
        .property("clip", &AudioSource::clip)
        .property("loop", &AudioSource::loop)
        .exposed()
        .property("playOnAwake", &AudioSource::playOnAwake)
        .exposed()
        .property("spatialBlend", &AudioSource::spatialBlend)
        .exposed()
        .property("minDistance", &AudioSource::minDistance)
        .exposed()
        .property("maxDistance", &AudioSource::maxDistance)
        .exposed()
        .property("mute", &AudioSource::mute)
        .exposed()
        .property("volume", &AudioSource::volume, &AudioSource::setVolume)
        .exposed()
        .property("pitch", &AudioSource::pitch, &AudioSource::setPitch)
        .exposed()
        .readonly("isPlaying", &AudioSource::isPlaying)
        .exposed()
        .method("play", &AudioSource::play)
        .exposed()
        .method("stop", &AudioSource::stop)
        .exposed();
    reflect::define<AudioListener>("eng.AudioListener", Kind::Component, "vantor_engine").base<Component>().component();
}

const reflect::Type* AudioSource::reflectType() const {
    // Registers first, so the lookup works even before an AudioSystem exists.
    registerAudioTypes();
    return reflect::Registry::global().of<AudioSource>();
}
const reflect::Type* AudioListener::reflectType() const {
    registerAudioTypes();
    return reflect::Registry::global().of<AudioListener>();
}

}  // namespace eng
