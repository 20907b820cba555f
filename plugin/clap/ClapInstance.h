#pragma once

#include "plugin/clap/ClapAbi.h"
#include "plugin/clap/ClapParameters.h"
#include "plugin/clap/HostMessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// The host's extensions this plug-in talks to; null where the host offers none.
struct HostExtensions
{
    const clap::HostParams* params = nullptr;
    const clap::HostState* state = nullptr;
    const clap::HostGui* gui = nullptr;
    const clap::HostTrackInfo* trackInfo = nullptr;
    const clap::HostTimerSupport* timerSupport = nullptr;
    const clap::HostPosixFdSupport* posixFdSupport = nullptr;
};

// The host's transport of the current block, as the processor's play head. Audio thread only.
class ClapPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;
    const clap::EventTransport* transport = nullptr; // the block's, or null while free running
    double secondsIntoBlock = 0.0;                   // where the chunk being rendered starts
};

// One plug-in instance as the host sees it: the CLAP plug-in record in front of one processor made
// by createPluginFilter. Created and destroyed on the host's main thread, which is also JUCE's
// message thread for as long as any instance lives.
class ClapInstance : private juce::AudioProcessorListener, private juce::ComponentListener
{
public:
    ClapInstance (const clap::Host& host, const clap::PluginDescriptor& descriptor);
    ~ClapInstance() override;

    const clap::Plugin* plugin() const { return &clapPlugin; }
    static ClapInstance& of (const clap::Plugin* plugin)
    {
        return *static_cast<ClapInstance*> (plugin->plugin_data);
    }
    juce::AudioProcessor& audioProcessor() const { return *processor; }

private:
    // clap::Plugin (ClapInstance.cpp).
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    const void* getExtension (const char* id) const;
    void onMainThread();

    // Processing (ClapProcess.cpp). Audio thread.
    clap::ProcessStatus process (const clap::Process& process);
    void renderChunk (const clap::Process& process, uint32_t firstFrame, uint32_t numFrames,
                      uint32_t& nextEvent);
    void applyInputEvent (const clap::EventHeader& event, int sampleInChunk);
    void sendOutgoingParameterChanges (const clap::OutputEvents* out);
    void sendMidiOutput (const clap::OutputEvents* out, uint32_t firstFrame, uint32_t numFrames);

    // Parameters (ClapParamsExtension.cpp).
    void setParameterFromHost (int index, double plainValue);
    void flushParameters (const clap::InputEvents* in, const clap::OutputEvents* out);
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    bool isHostChangeOnThisThread() const;
    void queueOutgoing (const OutgoingParameterQueue::Change& change);

    // State (ClapStateExtension.cpp).
    bool saveState (const clap::OStream& stream);
    bool loadState (const clap::IStream& stream);

    // Track info (ClapHostInfoExtensions.cpp).
    void trackInfoChanged();

    // Gui (ClapGuiExtension.cpp).
    bool createGui (const char* api, bool isFloating);
    void destroyGui();
    bool setGuiParent (const clap::Window& window);
    bool setGuiSize (uint32_t width, uint32_t height);
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    friend struct ClapExtensions;

    // JUCE and its message manager: first in, last out, as everything below uses them.
    const juce::ScopedJuceInitialiser_GUI juceLifetime;
    const clap::Host& host;
    clap::Plugin clapPlugin;
    HostExtensions hostExtensions;
    std::unique_ptr<juce::AudioProcessor> processor;
    ClapParameters parameters;
    OutgoingParameterQueue outgoing;
    // The threads applying the host's values right now, whose parameter changes are not sent back:
    // one for process and flush (never at once), one for a state load (main thread, any time).
    std::atomic<juce::Thread::ThreadID> hostChangeThread{ nullptr }, stateLoadThread{ nullptr };
    std::unique_ptr<HostMessageLoop> messageLoop;

    // Set on activation, on the main thread; read by the audio thread while active.
    double sampleRate = 48000.0;
    uint32_t maxFramesPerChunk = 0;
    juce::AudioBuffer<float> renderBuffer; // the processor writes here; copied to the host's channels
    juce::MidiBuffer midi;                 // room reserved on activation
    ClapPlayHead playHead;
    std::atomic<bool> active{ false }, processing{ false };

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Rectangle<int> sizeFromHost; // the last size the host gave the editor

    JUCE_DECLARE_NON_COPYABLE (ClapInstance)
};
