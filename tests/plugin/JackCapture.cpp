// A small JACK client that records what two ports play: it waits for the given source ports to
// appear (up to portWaitSeconds), connects its two inputs to them, creates the ready file once the
// recording runs, records until SIGINT or SIGTERM (or until maxSeconds are full), and writes what
// it heard as a stereo 32-bit float WAV file.
// It prints the sample rate, the length and the number of xruns the server reported meanwhile:
// an xrun may leave a gap in the recording, which shifts everything after it.
//
// Usage: corvane_jack_capture <wav file> <ready file> <source port> <source port>
// The server is the default one, as JACK_DEFAULT_SERVER names it.

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int channelCount = 2;
constexpr double maxSeconds = 120.0;
constexpr int portWaitSeconds = 30;

std::atomic<bool> stopRequested{ false };

void requestStop (int)
{
    stopRequested = true;
}

// Filled by the process callback on JACK's thread, read by main once the client is deactivated.
struct Capture
{
    jack_port_t* ports[channelCount]{};
    std::vector<float> samples[channelCount]; // sized before activation: no allocation while recording
    std::atomic<size_t> framesWritten{ 0 };
    std::atomic<int> xruns{ 0 };
    std::atomic<bool> serverGone{ false };
};

int process (jack_nframes_t numFrames, void* arg)
{
    auto& capture = *static_cast<Capture*> (arg);
    const size_t written = capture.framesWritten.load();
    const size_t count = std::min<size_t> (numFrames, capture.samples[0].size() - written);
    for (int c = 0; c < channelCount; ++c)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (capture.ports[c], numFrames));
        std::copy (in, in + count, capture.samples[c].begin() + static_cast<std::ptrdiff_t> (written));
    }
    capture.framesWritten = written + count;
    return 0;
}

int countXrun (void* arg)
{
    ++static_cast<Capture*> (arg)->xruns;
    return 0;
}

void serverShutdown (void* arg)
{
    static_cast<Capture*> (arg)->serverGone = true;
}

bool waitForPort (jack_client_t* client, const char* name)
{
    for (int tick = 0; tick < portWaitSeconds * 20 && !stopRequested; ++tick)
    {
        if (jack_port_by_name (client, name) != nullptr)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return false;
}

template <typename T>
void writeLittleEndian (std::ofstream& out, T value)
{
    static_assert (sizeof (T) <= 4);
    for (size_t i = 0; i < sizeof (T); ++i)
        out.put (static_cast<char> ((static_cast<uint32_t> (value) >> (8 * i)) & 0xFF));
}

// A canonical WAV file: "fmt " chunk of format 3 (IEEE float), then the interleaved samples.
bool writeFloatWav (const std::string& path, const Capture& capture, size_t frames, uint32_t sampleRate)
{
    std::ofstream out (path, std::ios::binary);
    const uint32_t bytesPerFrame = channelCount * sizeof (float);
    const auto dataBytes = static_cast<uint32_t> (frames * bytesPerFrame);
    out.write ("RIFF", 4);
    writeLittleEndian (out, uint32_t (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    writeLittleEndian (out, uint32_t (16));
    writeLittleEndian (out, uint16_t (3));
    writeLittleEndian (out, uint16_t (channelCount));
    writeLittleEndian (out, sampleRate);
    writeLittleEndian (out, sampleRate * bytesPerFrame);
    writeLittleEndian (out, uint16_t (bytesPerFrame));
    writeLittleEndian (out, uint16_t (32));
    out.write ("data", 4);
    writeLittleEndian (out, dataBytes);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channelCount; ++c)
        {
            uint32_t bits = 0;
            std::memcpy (&bits, &capture.samples[c][i], sizeof bits);
            writeLittleEndian (out, bits);
        }
    return static_cast<bool> (out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 + channelCount)
    {
        std::fprintf (stderr, "usage: %s <wav file> <ready file> <source port> <source port>\n", argv[0]);
        return 2;
    }
    const std::string wavPath = argv[1];
    const std::string readyPath = argv[2];

    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    // A name of its own: clients of the same name on two servers at once disturb each other.
    const std::string clientName = "corvane_capture_" + std::to_string (getpid());
    jack_status_t status{};
    jack_client_t* client = jack_client_open (clientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "cannot open a JACK client (status 0x%x)\n", static_cast<unsigned> (status));
        return 1;
    }

    Capture capture;
    const jack_nframes_t sampleRate = jack_get_sample_rate (client);
    for (int c = 0; c < channelCount; ++c)
    {
        const std::string name = "in_" + std::to_string (c + 1);
        capture.ports[c] =
            jack_port_register (client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        capture.samples[c].assign (static_cast<size_t> (maxSeconds * sampleRate), 0.0f);
    }
    jack_set_process_callback (client, process, &capture);
    jack_set_xrun_callback (client, countXrun, &capture);
    jack_on_shutdown (client, serverShutdown, &capture);

    const bool registered = std::none_of (std::begin (capture.ports), std::end (capture.ports),
                                          [] (const jack_port_t* port) { return port == nullptr; });
    if (!registered || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "cannot register and activate the JACK ports\n");
        jack_client_close (client);
        return 1;
    }
    for (int c = 0; c < channelCount; ++c)
        if (!waitForPort (client, argv[3 + c]) ||
            jack_connect (client, argv[3 + c], jack_port_name (capture.ports[c])) != 0)
        {
            std::fprintf (stderr, "cannot connect to %s\n", argv[3 + c]);
            jack_client_close (client);
            return 1;
        }

    std::ofstream (readyPath) << "recording\n";

    while (!stopRequested && !capture.serverGone && capture.framesWritten < capture.samples[0].size())
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    if (!capture.serverGone)
        jack_deactivate (client);
    jack_client_close (client);

    const size_t frames = capture.framesWritten;
    std::printf ("recorded %zu frames at %u Hz (%.2f s), xruns %d\n", frames, sampleRate,
                 static_cast<double> (frames) / sampleRate, capture.xruns.load());
    if (capture.serverGone)
    {
        std::fprintf (stderr, "the JACK server went away during the recording\n");
        return 1;
    }
    if (!writeFloatWav (wavPath, capture, frames, sampleRate))
    {
        std::fprintf (stderr, "cannot write %s\n", wavPath.c_str());
        return 1;
    }
    return 0;
}
