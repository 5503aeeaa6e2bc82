// The warning tone: ALSA's "default" device loaded at run time (so neither
// the build nor the program needs the ALSA package), else the terminal bell.
#include "platform/system/system.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The few ALSA calls used, with their C types spelled out.
struct Alsa {
    using Pcm = void;
    int (*open)(Pcm**, const char*, int, int) = nullptr;
    int (*set_params)(Pcm*, int, int, unsigned, unsigned, int, unsigned) = nullptr;
    long (*writei)(Pcm*, const void*, unsigned long) = nullptr;
    int (*recover)(Pcm*, int, int) = nullptr;
    int (*drain)(Pcm*) = nullptr;
    int (*drop)(Pcm*) = nullptr;
    int (*close)(Pcm*) = nullptr;
    // True only when every one of the seven pointers above was found; no ALSA call is made unless
    // it is set.
    bool loaded = false;
};

constexpr int PCM_STREAM_PLAYBACK = 0;
constexpr int PCM_FORMAT_S16_LE = 2;
constexpr int PCM_ACCESS_RW_INTERLEAVED = 3;
constexpr unsigned RATE = 44100;
constexpr unsigned LATENCY_US = 50000;
// 44100 / 50 = 882 frames per write, so the stop flag is read after each 20 ms of audio.
constexpr unsigned CHUNK_FRAMES = RATE / 50;  // 20 ms between stop checks

// Installed as ALSA's error handler so the library's own error messages are discarded instead of
// printed.
extern "C" void Silent_Alsa_Errors(const char*, int, const char*, int, const char*, ...) {}

template <class F>
bool Symbol(void* lib, const char* name, F* out) {
    *out = reinterpret_cast<F>(::dlsym(lib, name));
    return *out != nullptr;
}

// The error handler is optional, but the && chain needs every PCM symbol; it stops at the first
// missing one, leaving the later pointers null.
Alsa Load_Alsa() {
    Alsa a;
    void* lib = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return a;
    int (*set_error_handler)(void (*)(const char*, int, const char*, int, const char*, ...)) = nullptr;
    if (Symbol(lib, "snd_lib_error_set_handler", &set_error_handler)) set_error_handler(Silent_Alsa_Errors);
    a.loaded = Symbol(lib, "snd_pcm_open", &a.open) && Symbol(lib, "snd_pcm_set_params", &a.set_params) &&
               Symbol(lib, "snd_pcm_writei", &a.writei) && Symbol(lib, "snd_pcm_recover", &a.recover) &&
               Symbol(lib, "snd_pcm_drain", &a.drain) && Symbol(lib, "snd_pcm_drop", &a.drop) &&
               Symbol(lib, "snd_pcm_close", &a.close);
    return a;  // the library stays loaded for the program's life
}

const Alsa& The_Alsa() {
    // A function-local static, so the library is opened once, on the first tone, even with several
    // threads calling at once.
    static const Alsa alsa = Load_Alsa();
    return alsa;
}

// Plays a sine on ALSA until `seconds` pass or *stop rises; false when the
// sound card cannot be used.
bool Alsa_Tone(double hz, double seconds, const std::atomic<bool>& stop) {
    const Alsa& a = The_Alsa();
    if (!a.loaded) return false;
    Alsa::Pcm* pcm = nullptr;
    if (a.open(&pcm, "default", PCM_STREAM_PLAYBACK, 0) < 0 || pcm == nullptr) return false;
    // Mono, 44100 Hz, resampling allowed, about 50 ms of buffering; on failure the opened device
    // must still be closed.
    if (a.set_params(pcm, PCM_FORMAT_S16_LE, PCM_ACCESS_RW_INTERLEAVED, 1, RATE, 1, LATENCY_US) < 0) {
        a.close(pcm);
        return false;
    }
    // Truncates to whole frames, e.g. 0.3 s gives 13230 frames.
    const unsigned long total = static_cast<unsigned long>(seconds * RATE);
    std::vector<int16_t> chunk(CHUNK_FRAMES);
    // Phase step per frame, e.g. 440 Hz gives 2π·440/44100 ≈ 0.0627 radians.
    const double step = 2.0 * M_PI * hz / RATE;
    unsigned long done = 0;
    bool ok = true;
    while (done < total && !stop.load()) {
        unsigned long n = std::min<unsigned long>(CHUNK_FRAMES, total - done);
        for (unsigned long i = 0; i < n; ++i)
            chunk[i] = static_cast<int16_t>(8000.0 * std::sin(step * static_cast<double>(done + i)));
        long written = a.writei(pcm, chunk.data(), n);
        // A negative result is an error code; recover() tries to restart the stream, and only when
        // that fails is playback abandoned.
        if (written < 0 && a.recover(pcm, static_cast<int>(written), 1) < 0) {
            ok = false;
            break;
        }
        // Only the frames the device accepted count, so after a short write or a recovered error
        // the rest is generated again.
        done += written > 0 ? static_cast<unsigned long>(written) : 0;
    }
    // On stop or error the queued audio is discarded so the tone ends at once; otherwise the last
    // buffered audio plays out before closing.
    if (stop.load() || !ok) a.drop(pcm);
    else a.drain(pcm);
    a.close(pcm);
    return ok;
}

void Sound(double hz, double seconds, const std::atomic<bool>& stop) {
    // The bell also rings when ALSA failed after the tone had begun.
    if (!Alsa_Tone(hz, seconds, stop)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

// e.g. 1.0 becomes 0.3 and -1 becomes 0.
double Capped(double seconds) { return std::clamp(seconds, 0.0, TONE_MAX_SECONDS); }

// m guards every field except stop, which is atomic because the player thread reads it without the
// lock.
struct Tone_State {
    std::mutex m;
    std::function<void(double, double)> sink;
    // The started tone.
    bool active = false;
    double hz = 0;
    Clock::time_point started;
    std::thread player;
    std::atomic<bool> stop{false};

    // Stops a tone still playing at exit, so its thread is joined; destroying a joinable
    // std::thread would call std::terminate.
    ~Tone_State() { Stop(); }

    // Ends the started tone; the sink (if any) hears of it now.
    void Stop() {
        std::function<void(double, double)> to_sink;
        double hz_heard = 0, seconds = 0;
        std::thread ending;
        {
            std::lock_guard<std::mutex> lock(m);
            if (!active) return;
            active = false;
            stop.store(true);
            ending = std::move(player);
            if (sink) {
                to_sink = sink;
                hz_heard = hz;
                // Time since Start_Tone(), e.g. stopping after 1 s reports 0.3.
                seconds = Capped(std::chrono::duration<double>(Clock::now() - started).count());
            }
        }
        // The join happens outside the lock because the player may still be finishing a 20 ms
        // chunk; with a sink no player was started, so nothing is joinable.
        if (ending.joinable()) ending.join();
        // The sink is called outside the lock, so it may itself call the tone functions.
        if (to_sink) to_sink(hz_heard, seconds);
    }
};

Tone_State& State() {
    static Tone_State state;
    return state;
}

// Rejects zero, negative, NaN and infinite values.
bool Playable(double hz, double seconds) { return hz > 0 && std::isfinite(hz) && seconds > 0 && std::isfinite(seconds); }

}  // namespace

void Play_Tone(double hz, double seconds) {
    if (!Playable(hz, seconds)) return;
    std::function<void(double, double)> sink;
    {
        Tone_State& s = State();
        std::lock_guard<std::mutex> lock(s.m);
        // Copied under the lock so the sink runs without holding it.
        sink = s.sink;
    }
    if (sink) {
        sink(hz, Capped(seconds));
        return;
    }
    // A flag that never rises, so the whole tone plays before this returns.
    std::atomic<bool> never{false};
    Sound(hz, Capped(seconds), never);
}

void Start_Tone(double hz) {
    Tone_State& s = State();
    for (;;) {
        s.Stop();
        // Only hz is really checked here; an unplayable hz still stops the previous tone.
        if (!Playable(hz, TONE_MAX_SECONDS)) return;
        std::lock_guard<std::mutex> lock(s.m);
        // Stop() released the lock before it was taken again here, so another Start_Tone() may
        // have started a tone; the loop stops that one too and tries again.
        if (s.active) continue;  // another thread started a tone meanwhile
        s.active = true;
        s.hz = hz;
        s.started = Clock::now();
        s.stop.store(false);
        // The player ends by itself after TONE_MAX_SECONDS, but active stays true until
        // Stop_Tone(); s is a static, so the captured reference stays valid.
        if (!s.sink) s.player = std::thread([&s, hz] { Sound(hz, TONE_MAX_SECONDS, s.stop); });
        return;
    }
}

void Stop_Tone() { State().Stop(); }

void Set_Tone_Sink(std::function<void(double hz, double seconds)> sink) {
    Tone_State& s = State();
    std::lock_guard<std::mutex> lock(s.m);
    // Stop() reads the sink current at that moment, not the one set when the tone started.
    s.sink = std::move(sink);
}
